#pragma once

// The full-page editor of one menu category: name, cooking time, tile photo, parent group and
// till stripe colour (seven swatches, none, or a custom colour from its own picker dialog). The
// page hands its result back to the tree, which sends it; only the photo goes to the server from
// here, at once.

#include "api.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <boost/json/object.hpp>
#include <qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QLineEdit;

namespace tovu {

class OfficeFormPage;

struct CategoryEditResult
{
    QString name;
    std::optional<QString> color;
    std::optional<qint64> cookTimeMinutes;
    std::optional<QString> parentId;
    bool remove = false;

    static CategoryEditResult removal()
    {
        CategoryEditResult r;
        r.remove = true;
        return r;
    }
    bool operator==(const CategoryEditResult &) const = default;
};

// The preset stripe colours, the default first. The swatch row offers the first seven; the eighth
// still counts as a preset, so it is never taken for a custom colour.
const QList<QString> &categoryPresetColors();
inline constexpr int CategorySwatchCount = 7;
inline const QString CategoryDefaultColor = QStringLiteral("#C2185B");

// A colour as the tree sends it: "#" and six upper-case hexadecimal digits (opacity dropped).
QString categoryColorText(const QColor &color);

struct CategoryDialogArgs
{
    TovuApi api;
    QString userId;
    QString title;
    std::optional<boost::json::object> row; // none: a new category
    std::optional<QString> initialParentId;
    QList<std::pair<QString, QString>> parentOptions; // (id, name) of the groups on offer
    std::function<void()> photoChanged;
};

class CategoryDialogState final : public QObject
{
    Q_OBJECT
public:
    explicit CategoryDialogState(CategoryDialogArgs args, QObject *parent = nullptr);

    const CategoryDialogArgs &args() const { return m_args; }

    // As typed or chosen.
    QString name;
    QString cook;
    std::optional<QString> color;
    std::optional<QString> parentId;
    std::optional<QString> image;

    bool isNew() const { return !m_args.row.has_value(); }
    qint64 productCount() const;
    qint64 subgroupCount() const;
    bool hasSubgroups() const { return !isNew() && subgroupCount() >= 1; }
    bool canDelete() const { return !isNew() && productCount() == 0 && subgroupCount() == 0; }
    bool canSave() const { return !name.trimmed().isEmpty(); }
    std::optional<QString> parentName() const;
    // The inheritance hint's parent: shown while a parent is chosen and known.
    bool showsInheritHint() const { return parentId && parentName(); }

    // Swatches: which one is selected, and the custom colour rule.
    bool isSelected(const std::optional<QString> &preset) const;
    bool isCustom() const;
    // Where the custom colour picker starts.
    QColor pickerStart() const;

    // [trimmed name, colour, trimmed cooking time, parent]: what leaving without saving compares.
    QVariant snapshot() const;
    CategoryEditResult result() const;

    // The tree's change of an existing category from a saved result (without `userId`).
    static boost::json::object updateBody(const QString &id, const CategoryEditResult &result);

signals:
    void changed();

private:
    CategoryDialogArgs m_args;
};

// The saturation-value area, hue slider and hexadecimal field of the custom colour dialog; it
// reports every change.
class CategoryColorPicker final : public QWidget
{
    Q_OBJECT
public:
    CategoryColorPicker(QColor start, int width, QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QLineEdit *hexField() const { return m_hex; }
    // Picks at a point of the area (saturation across, value down) or of the hue slider.
    void pickArea(QPointF at);
    void pickHue(double x);
    QRectF areaRect() const;
    QRectF hueRect() const;

    QSize sizeHint() const override;

signals:
    void colorChanged(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void pointAt(QPointF at);
    void emitChange(bool fromField);

    QColor m_color;
    double m_hue = 0;
    int m_width;
    QLineEdit *m_hex;
    int m_dragging = 0; // 1: area, 2: hue
};

// Opens the "Custom colour" dialog; the chosen colour, none when cancelled.
QCoro::Task<std::optional<QColor>> pickCategoryColor(QWidget *context, QColor start);

// The page over a new state; it closes with a CategoryEditResult on Save and Delete.
OfficeFormPage *makeCategoryDialog(CategoryDialogArgs args);
CategoryDialogState *categoryDialogState(OfficeFormPage *page);

} // namespace tovu
