/*
 * Builds the page that creates or edits one category, together with the colour picker dialog it
 * opens. makeCategoryDialog joins three parts: a CategoryDialogState with the values being edited,
 * a CategoryEditorBody whose fields write into it, and a set of callbacks through which the page
 * reads snapshot, canSave and result. A new colour or parent is stored in the state first and then
 * announced with its changed signal, which makes the body rebuild the swatches. The photo takes
 * its own path through the tile's upload and removal calls and is no part of the snapshot or the
 * result. updateBody turns a result into the JSON object for an update.
 */
#include "menu_category_editor.h"

#include "api_json.h"
#include "api_office.h"
#include "background_task.h"
#include "flow_layout.h"
#include "i18n/menu_categories_l10n.h"
#include "kit_chrome.h"
#include "kit_modal.h"
#include "kit_texts.h"
#include "kit_widgets.h"
#include "menu_categories_screen.h"
#include "menu_editor.h"
#include "navigator.h"
#include "office_form.h"
#include "theme.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu {

Q_LOGGING_CATEGORY(lcCategoryEditor, "tovu.office.category")

using boost::json::object;

// The list is built once, on the first call, and shared by reference afterwards. The editor takes
// the first CategorySwatchCount entries as swatches, so the list must hold at least that many.
const QList<QString> &categoryPresetColors()
{
    static const QList<QString> presets{QStringLiteral("#C2185B"),
                                        QStringLiteral("#7B1FA2"),
                                        QStringLiteral("#3949AB"),
                                        QStringLiteral("#1565C0"),
                                        QStringLiteral("#00796B"),
                                        QStringLiteral("#546E7A"),
                                        QStringLiteral("#D84315"),
                                        QStringLiteral("#2E7D32")};
    return presets;
}

// Gives upper-case #RRGGBB and drops the alpha. Each channel is padded to two digits: red 194,
// green 24 and blue 91 become "#C2185B", and a channel of 5 becomes "05".
QString categoryColorText(const QColor &color)
{
    auto hex = [](int v) {
        return QString::number(v, 16).rightJustified(2, QLatin1Char('0')).toUpper();
    };
    return QLatin1Char('#') + hex(color.red()) + hex(color.green()) + hex(color.blue());
}

// ---- state
// ---------------------------------------------------------------------------------------

CategoryDialogState::CategoryDialogState(CategoryDialogArgs args, QObject *parent)
    : QObject(parent)
    , m_args(std::move(args))
{
    // A row means an existing category, whose values fill the fields. Without one the dialog
    // starts with the default colour and the parent the caller proposed.
    if (m_args.row) {
        const object &row = *m_args.row;
        name = categoryRowName(row);
        const auto cookIt = row.find("cookTimeMinutes");
        if (cookIt != row.end() && cookIt->value().is_number()) {
            const double minutes = cookIt->value().to_number<double>();
            // Whole numbers go through qint64 because QString::number on a double keeps six
            // significant digits and would turn 1234567 into "1.23457e+06". The bound keeps the
            // cast in range. So 15.0 reads "15" and 7.5 reads "7.5".
            cook = minutes == std::trunc(minutes) && std::abs(minutes) < 1e15
                       ? QString::number(qint64(minutes))
                       : QString::number(minutes);
        }
        color = menuText(row, "color");
        parentId = categoryParentText(row);
        image = menuText(row, "image");
    } else {
        color = CategoryDefaultColor;
        parentId = m_args.initialParentId;
    }
}

// Comes from the row the dialog was opened with; a new category has no row and counts 0.
qint64 CategoryDialogState::productCount() const
{
    return m_args.row ? categoryRowCount(*m_args.row, "productCount") : 0;
}

qint64 CategoryDialogState::subgroupCount() const
{
    return m_args.row ? categoryRowCount(*m_args.row, "subcategoryCount") : 0;
}

// Empty both when no parent is set and when the parent's id is not among the options.
std::optional<QString> CategoryDialogState::parentName() const
{
    if (!parentId)
        return std::nullopt;
    for (const auto &[id, label] : m_args.parentOptions)
        if (id == *parentId)
            return label;
    return std::nullopt;
}

bool CategoryDialogState::isSelected(const std::optional<QString> &preset) const
{
    // When either side is unset they match only if both are, so the "no colour" swatch is selected
    // exactly when the state has no colour.
    if (!preset || !color)
        return !preset && !color;
    return preset->compare(*color, Qt::CaseInsensitive) == 0;
}

// No colour at all is not custom. The comparison ignores case, so "#c2185b" from a row still
// counts as the preset.
bool CategoryDialogState::isCustom() const
{
    if (!color)
        return false;
    const QList<QString> &presets = categoryPresetColors();
    return std::none_of(presets.begin(), presets.end(), [this](const QString &p) {
        return p.compare(*color, Qt::CaseInsensitive) == 0;
    });
}

// The picker opens on the current colour only if that is a custom one. With a preset or no colour
// chosen it opens on the default.
QColor CategoryDialogState::pickerStart() const
{
    return isCustom() ? categoryStripeColor(color)
                      : categoryStripeColor(std::optional<QString>(CategoryDefaultColor));
}

// Name and cook time are trimmed, so adding a blank at the end gives an equal snapshot. An unset
// colour or parent becomes an invalid QVariant, which keeps it apart from an empty string.
QVariant CategoryDialogState::snapshot() const
{
    auto opt = [](const std::optional<QString> &v) {
        return v ? QVariant(*v) : QVariant();
    };
    return QVariantList{name.trimmed(), opt(color), cook.trimmed(), opt(parentId)};
}

CategoryEditResult CategoryDialogState::result() const
{
    CategoryEditResult r;
    r.name = name.trimmed();
    r.color = color;
    bool whole = false;
    // The flag stays false for an empty text, for "7.5" and for a number too large for 64 bits;
    // the result then carries no cook time. " 15 " gives 15.
    const qint64 minutes = cook.trimmed().toLongLong(&whole);
    if (whole)
        r.cookTimeMinutes = minutes;
    // A category that has subgroups is not given a parent, whatever the state holds. This matches
    // parentField, which shows a note in place of the choice.
    r.parentId = hasSubgroups() ? std::nullopt : parentId;
    return r;
}

// All five keys are written each time. An unset colour, cook time or parent is sent as an explicit
// null, so a cleared field is not confused with one left out.
object CategoryDialogState::updateBody(const QString &id, const CategoryEditResult &result)
{
    auto text = [](const std::optional<QString> &v) -> boost::json::value {
        return v ? boost::json::value(json::jstr(*v)) : boost::json::value(nullptr);
    };
    return object{{"id", json::jstr(id)},
                  {"name", json::jstr(result.name)},
                  {"color", text(result.color)},
                  {"cookTimeMinutes",
                   result.cookTimeMinutes ? boost::json::value(*result.cookTimeMinutes)
                                          : boost::json::value(nullptr)},
                  {"parentId", text(result.parentId)}};
}

// ---- colour picker
// -------------------------------------------------------------------------------

namespace {

constexpr int HueHeight = 18;
constexpr int PickerGap = 12;

} // namespace

// The hue is kept in m_hue beside the colour, because greys, black and white have none: hsvHue()
// is then -1, which starts the slider at 0.
CategoryColorPicker::CategoryColorPicker(QColor start, int width, QWidget *parent)
    : QWidget(parent)
    , m_color(start.toRgb())
    , m_width(width)
{
    setObjectName(QStringLiteral("categoryColorPicker"));
    m_hue = std::max(0, m_color.hsvHue());
    m_hex = new QLineEdit(categoryColorText(m_color));
    m_hex->setObjectName(QStringLiteral("categoryColorHex"));
    m_hex->setMaxLength(7);
    // textEdited fires for typing but not for setText, so the text that emitChange writes into the
    // field does not come back here.
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
        QString digits = text.trimmed();
        if (digits.startsWith(u'#'))
            digits.remove(0, 1);
        bool ok = false;
        const uint rgb = digits.toUInt(&ok, 16);
        // Half-typed text changes nothing. The colour follows once six digits are there, with or
        // without the leading '#', so "#1565C" waits and "#1565C0" is taken.
        if (!ok || digits.size() != 6)
            return;
        m_color = QColor::fromRgb(rgb);
        if (m_color.hsvHue() >= 0)
            m_hue = m_color.hsvHue();
        // Passing true leaves the typed text alone; rewriting it in capitals with a '#' would
        // disturb the cursor.
        emitChange(true);
    });
    // The painted area and slider above, the field under them.
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    // The area and slider are painted, not laid out, so their space is reserved by hand. At a
    // width of 300 the area ends at 210 and the slider runs from 222 to 240, so the field starts
    // at 252.
    l->addSpacing(int(std::ceil(hueRect().bottom())) + PickerGap);
    l->addWidget(m_hex);
    setFixedWidth(m_width);
}

QRectF CategoryColorPicker::areaRect() const
{
    return QRectF(0, 0, m_width, std::round(m_width * 0.7));
}

QRectF CategoryColorPicker::hueRect() const
{
    // For a QRectF, bottom() is the true edge (top plus height), so the gap is exact without the
    // extra pixel a QRect would need.
    return QRectF(0, areaRect().bottom() + PickerGap, m_width, HueHeight);
}

QSize CategoryColorPicker::sizeHint() const
{
    return QSize(m_width,
                 int(std::ceil(hueRect().bottom())) + PickerGap + m_hex->sizeHint().height());
}

// Goes the same way as a pick in the area: the hex field is rewritten and colorChanged is emitted,
// even if the colour is the same as before. A grey keeps the hue last chosen.
void CategoryColorPicker::setColor(const QColor &color)
{
    m_color = color.toRgb();
    if (m_color.hsvHue() >= 0)
        m_hue = m_color.hsvHue();
    emitChange(false);
}

void CategoryColorPicker::emitChange(bool fromField)
{
    if (!fromField)
        m_hex->setText(categoryColorText(m_color));
    update();
    emit colorChanged(m_color);
}

// Saturation grows to the right and value grows upwards. In an area of 300 by 210 the point (150,
// 52.5) gives saturation 0.5 and value 0.75. Clamping makes a drag beyond the edge stick to it.
void CategoryColorPicker::pickArea(QPointF at)
{
    const QRectF a = areaRect();
    const double s = std::clamp((at.x() - a.left()) / a.width(), 0.0, 1.0);
    const double v = std::clamp(1.0 - (at.y() - a.top()) / a.height(), 0.0, 1.0);
    // The stored hue is used, not the hue of m_color: a drag through black or grey would otherwise
    // lose it and come out in another hue.
    m_color = QColor::fromHsvF(float(m_hue / 360.0), float(s), float(v)).toRgb();
    emitChange(false);
}

// Keeps saturation and value and replaces the hue. On a grey the colour itself does not change,
// but m_hue does, and the next pick in the area uses it.
void CategoryColorPicker::pickHue(double x)
{
    const QRectF h = hueRect();
    // The slider's right end is hue 359 rather than 360, which would be red once more. At half the
    // width the hue is 179.5.
    m_hue = std::clamp((x - h.left()) / h.width(), 0.0, 1.0) * 359.0;
    const QColor hsv = m_color.toHsv();
    m_color = QColor::fromHsvF(float(m_hue / 360.0), hsv.hsvSaturationF(), hsv.valueF()).toRgb();
    emitChange(false);
}

// m_dragging is 1 for the area, 2 for the slider and 0 for neither. It is set at the press and
// holds for the moves after it, so a drag that leaves the area does not jump to the slider.
void CategoryColorPicker::pointAt(QPointF at)
{
    if (m_dragging == 1)
        pickArea(at);
    else if (m_dragging == 2)
        pickHue(at.x());
}

void CategoryColorPicker::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // The slider can be caught up to 6 pixels above or below the bar. With a gap of 12 this band
    // does not reach the area.
    m_dragging = areaRect().contains(at) ? 1 : hueRect().adjusted(0, -6, 0, 6).contains(at) ? 2 : 0;
    pointAt(at);
}

void CategoryColorPicker::mouseMoveEvent(QMouseEvent *event)
{
    pointAt(event->position());
}

void CategoryColorPicker::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF a = areaRect();
    QPainterPath area;
    area.addRoundedRect(a, 8, 8);
    p.setClipPath(area);
    // The pure hue is covered by white fading out to the right and then by black fading in
    // downwards. That gives the same saturation and value axes that pickArea reads.
    p.fillRect(a, QColor::fromHsvF(float(m_hue / 360.0), 1, 1));
    QLinearGradient white(a.topLeft(), a.topRight());
    white.setColorAt(0, Qt::white);
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(a, white);
    QLinearGradient black(a.topLeft(), a.bottomLeft());
    black.setColorAt(0, QColor(0, 0, 0, 0));
    black.setColorAt(1, Qt::black);
    p.fillRect(a, black);
    // The clip rounds the corners of the area only; the marker is drawn without it so that it
    // stays a full circle at the edges.
    p.setClipping(false);
    const QColor hsv = m_color.toHsv();
    // The inverse of pickArea, so the marker sits where that saturation and value would be picked.
    const QPointF mark(a.left() + hsv.hsvSaturationF() * a.width(),
                       a.top() + (1 - hsv.valueF()) * a.height());
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(m_color);
    p.drawEllipse(mark, 8, 8);

    const QRectF h = hueRect();
    QLinearGradient hues(h.topLeft(), h.topRight());
    // Seven stops lie 60 degrees apart; the last is held just under 1.0 and comes out red like the
    // first.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
    QPainterPath bar;
    bar.addRoundedRect(h, HueHeight / 2.0, HueHeight / 2.0);
    p.fillPath(bar, hues);
    // Divides by the same 359 that pickHue multiplies by, so the knob stays under the pointer.
    const QPointF knob(h.left() + m_hue / 359.0 * h.width(), h.center().y());
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor::fromHsvF(float(m_hue / 360.0), 1, 1));
    p.drawEllipse(knob, HueHeight / 2.0 + 2, HueHeight / 2.0 + 2);
}

QCoro::Task<std::optional<QColor>> pickCategoryColor(QWidget *context, QColor start)
{
    const MenuCategoriesL &t = menuCategoriesL(context);
    // The title and labels are copied into strings of their own, because the builder keeps them by
    // value and t is not needed once the coroutine is suspended.
    const QString title = t.customColour;
    const QString cancel = t.cancel;
    const QString select = t.select;
    ModalBuilder builder = [start, cancel, select](QWidget *dialog) -> QWidget * {
        const int available
            = std::min(360, dialog && dialog->window() ? dialog->window()->width() : 360);
        // A 360 wide dialog leaves 360 - 80 = 280 for the picker. A window of 260 would leave 180,
        // which is raised to 200.
        const int width = std::clamp(available - 40 - 40, 200, 300);
        auto *content = new QWidget;
        auto *l = new QVBoxLayout(content);
        l->setContentsMargins(0, 0, 0, 0);
        auto *picker = new CategoryColorPicker(start, width);
        l->addWidget(picker, 0, Qt::AlignHCenter);
        // Shared by the picker's signal, which writes it, and the select button, which reads it.
        // It begins as the start colour, so selecting without touching the picker returns that
        // colour.
        auto working = std::make_shared<QColor>(start);
        QObject::connect(picker,
                         &CategoryColorPicker::colorChanged,
                         picker,
                         [working](const QColor &c) { *working = c; });
        // The button's action may outlive the content; the guarded pointer then makes it do
        // nothing.
        QPointer<QWidget> inside(content);
        QWidget *buttons = officeDialogButtons(
            dialog,
            cancel,
            [inside, working] {
                if (inside)
                    closeModalWith(inside.data(), *working);
            },
            select);
        return new OfficeDialogBody(content, buttons);
    };
    co_return co_await showOfficeDialog<QColor>(context, std::move(builder), title, 360);
}

// ---- page
// ----------------------------------------------------------------------------------------

namespace {

enum class SwatchKind { None, Preset, Custom };

// A round swatch: a preset's colour, no colour (an empty ring with a no-entry mark) or the custom
// colour (filled while it is chosen, else a ring with a picker mark).
class CategorySwatch final : public QAbstractButton
{
public:
    // The selection is fixed for the life of a swatch. When it changes, fillColour builds new
    // swatches instead of updating these.
    CategorySwatch(SwatchKind kind, QColor fill, bool selected)
        : m_kind(kind)
        , m_fill(std::move(fill))
        , m_selected(selected)
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }
    bool selected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset leaves room for the pen of the ring inside the 36 pixel widget. The box is 32
        // wide, and a selected swatch draws its inner circle at 22.
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        const QColor grey = rgba(palette::OfficeSecondary);
        // A custom swatch that is not selected has no colour of its own to show, so it gets the
        // ring and the mark below.
        const bool filled
            = m_kind == SwatchKind::Preset || (m_kind == SwatchKind::Custom && m_selected);
        if (m_selected) {
            p.setPen(QPen(rgba(palette::AccentBlue), 2.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(box);
        }
        const QRectF inner = m_selected ? box.adjusted(5, 5, -5, -5) : box;
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_fill);
            p.drawEllipse(inner);
            return;
        }
        p.setPen(QPen(grey, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(inner);
        const QPointF c = inner.center();
        const double r = inner.width() * 0.26;
        p.setPen(QPen(grey, 1.8, Qt::SolidLine, Qt::RoundCap));
        if (m_kind == SwatchKind::None) {
            p.drawEllipse(c, r, r);
            p.drawLine(QPointF(c.x() - r * 0.7, c.y() + r * 0.7),
                       QPointF(c.x() + r * 0.7, c.y() - r * 0.7));
        } else {
            // A dropper: a slanted stem with a bulb.
            p.drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r * 0.4, c.y() - r * 0.4));
            p.drawEllipse(QPointF(c.x() + r * 0.65, c.y() - r * 0.65), r * 0.35, r * 0.35);
        }
    }

private:
    SwatchKind m_kind;
    QColor m_fill;
    bool m_selected;
};

// Holds the fields and writes each edit straight into the state, which it does not own through
// m_state. The photo tile is made once and placed again by photoRow, while the widgets around it
// are made anew with their column, so what the tile holds is not lost with them.
class CategoryEditorBody final : public MenuEditorBody
{
public:
    CategoryEditorBody(CategoryDialogState *state, OfficeFormPage **page)
        : MenuEditorBody(page)
        , m_state(state)
    {
        setObjectName(QStringLiteral("categoryEditorBody"));
        if (!state->isNew()) {
            const CategoryDialogArgs &a = state->args();
            // Copied so that the upload and removal closures hold their own values and do not
            // reach back into the state. A new category has no id to upload to, so it gets no
            // tile.
            const TovuApi api = a.api;
            const QString userId = a.userId;
            const QString id = categoryRowId(*a.row);
            m_photo = new MenuPhotoTile(state->image,
                                        [api, id, userId](QByteArray bytes, QString fileName) {
                                            return api.uploadCategoryImage(
                                                id, std::move(bytes), std::move(fileName), userId);
                                        });
            m_photo->setRemover(
                [api, id, userId]() { return api.clearCategoryImage(id, userId); },
                [](const QWidget *tile) { return menuCategoriesL(tile).couldNotRemovePhoto; });
            m_photo->setUploadFailureText(
                [](const QWidget *tile) { return menuCategoriesL(tile).couldNotUploadPhoto; });
            m_photo->setCompact(56, categoryStripeColor(state->color));
            // The tile is where the image changes; the state only follows it, and the labels and
            // buttons are then brought in line.
            QObject::connect(m_photo, &MenuPhotoTile::changed, this, [this] {
                m_state->image = m_photo->image();
                refreshPhoto();
            });
            QObject::connect(m_photo, &MenuPhotoTile::photoStored, this, [this] {
                if (m_state->args().photoChanged)
                    m_state->args().photoChanged();
            });
        }
        QObject::connect(state, &CategoryDialogState::changed, this, [this] { refreshColour(); });
        // Comes last, so that the columns find the tile ready. It also has to run in this
        // constructor: during the base class's one, virtual calls would not yet reach the
        // overrides here.
        rebuild();
    }

    MenuPhotoTile *photo() const { return m_photo; }

protected:
    MenuPhotoTile *photoTile() const override { return m_photo; }
    Labels labels() const override
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        return {t.save, t.deleteButton, t.cancel};
    }

private:
    QLineEdit *field(const QString &text,
                     const QString &hint,
                     const char *name,
                     std::function<void(const QString &)> onEdit)
    {
        auto *edit = new QLineEdit(text);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(hint);
        // textChanged also fires for clear(), so the suffix button's clearing reaches the state as
        // typing does. The initial text is set before the connection and triggers no edit.
        QObject::connect(edit, &QLineEdit::textChanged, edit, std::move(onEdit));
        clearFieldSuffix(edit, [edit] { edit->clear(); });
        return edit;
    }

    QWidget *photoRow()
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        auto *box = new QWidget;
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        m_photo->setParent(row);
        h->addWidget(m_photo);
        KitButton::Look look;
        look.text = rgba(palette::AccentBlue);
        look.outline = rgba(palette::AccentBlue);
        look.minHeight = 36;
        look.fontPx = 14;
        look.paddingH = 14;
        m_upload = new KitButton(QString(), look, {});
        m_upload->setObjectName(QStringLiteral("categoryPhotoUpload"));
        QPointer<MenuPhotoTile> tile(m_photo);
        // The tile is held by a guarded pointer, so an action run after the tile is gone does
        // nothing. m_pick and m_drop are kept as members so refreshPhoto can give them back after
        // a busy spell.
        m_pick = [tile] {
            if (tile)
                runInBackground(tile->pick(), lcCategoryEditor(), "photo upload");
        };
        look.text = rgba(palette::Red);
        look.outline = rgba(palette::Red);
        m_remove = new KitButton(t.remove, look, {});
        m_remove->setObjectName(QStringLiteral("categoryPhotoRemove"));
        m_drop = [tile] {
            if (tile)
                tile->removeImage();
        };
        h->addWidget(m_upload);
        h->addWidget(m_remove);
        h->addStretch(1);
        v->addWidget(row);
        m_photoError = new KitText(QString(), 13, rgba(palette::Red));
        m_photoError->setObjectName(QStringLiteral("categoryPhotoError"));
        m_photoError->setWrap(true);
        v->addWidget(m_photoError);
        // The buttons were created with empty actions; this call sets labels, actions and
        // visibility, so it needs both buttons and the error text to exist.
        refreshPhoto();
        return box;
    }

    void refreshPhoto()
    {
        // There is no tile for a new category, and m_upload is null until photoRow has made the
        // button. One test on m_upload is enough, as the other two widgets are made along with it
        // before the next refresh.
        if (!m_photo || !m_upload)
            return;
        const MenuCategoriesL &t = menuCategoriesL(this);
        m_upload->setLabel(m_state->image ? t.replace : t.upload);
        // While the tile is busy both buttons get an empty action, so a second upload or removal
        // cannot be started from them.
        m_upload->setAction(m_photo->busy() ? std::function<void()>() : m_pick);
        m_remove->setLabel(t.remove);
        m_remove->setVisible(m_state->image.has_value());
        m_remove->setAction(m_photo->busy() ? std::function<void()>() : m_drop);
        m_photoError->setText(m_photo->error().value_or(QString()));
        m_photoError->setVisible(m_photo->error().has_value());
    }

    QWidget *parentField()
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        if (m_state->hasSubgroups()) {
            auto *text = new KitText(t.hasOwnSubgroups, 13, rgba(palette::OfficeSecondary));
            text->setObjectName(QStringLiteral("categoryHasSubgroups"));
            text->setWrap(true);
            text->setMaxLines(0);
            return new OfficeField(t.parentGroup, text);
        }
        auto *combo = new QComboBox;
        combo->setObjectName(QStringLiteral("categoryParent"));
        // An invalid QVariant marks "no parent", so the handler can tell it from an id.
        combo->addItem(t.noParentTopLevel, QVariant());
        int shown = 0;
        for (const auto &[id, label] : m_state->args().parentOptions) {
            combo->addItem(label, id);
            // Index 0 is "no parent", so the option just added sits at count() - 1: the first
            // option is 1, the second 2.
            if (m_state->parentId && id == *m_state->parentId)
                shown = combo->count() - 1;
        }
        combo->setCurrentIndex(shown);
        // activated fires for the user's choice and not for setCurrentIndex, so showing the
        // current parent does not write to the state.
        QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int index) {
            const QVariant id = combo->itemData(index);
            m_state->parentId = id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt;
            // The parent decides whether the hint on the inherited colour is shown, so the colour
            // part has to be rebuilt too.
            emit m_state->changed();
            refreshSave();
        });
        return new OfficeField(t.parentGroup, combo);
    }

    QList<QWidget *> leftColumn() override
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        CategoryDialogState *s = m_state;
        // These point into the previous row, if there was one. Cleared, they make refreshPhoto
        // return early until photoRow has built the new widgets.
        m_upload = nullptr;
        m_remove = nullptr;
        m_photoError = nullptr;
        QList<QWidget *> out;
        QLineEdit *name = field(s->name, QString(), "categoryName", [this, s](const QString &text) {
            s->name = text;
            refreshSave();
        });
        // The name is focused once, so a later rebuild does not pull the cursor away from another
        // field. The zero timer waits until the field has been placed, and is dropped if the field
        // is destroyed first.
        if (s->isNew() && !m_focused) {
            m_focused = true;
            QTimer::singleShot(0, name, [name] { name->setFocus(); });
        }
        out << new OfficeField(t.name, name);
        if (!s->isNew()) {
            QLineEdit *cook
                = field(s->cook, t.sameAsLocation, "categoryCook", [this, s](const QString &text) {
                      s->cook = text;
                      refreshSave();
                  });
            // A hint to on-screen keyboards only: other characters can still be entered, which is
            // why result() checks the text.
            cook->setInputMethodHints(Qt::ImhDigitsOnly);
            out << new OfficeField(t.cookingTimeMinutes, cook);
            out << new OfficeField(t.tilePhoto, photoRow());
        }
        if (!s->args().parentOptions.isEmpty())
            out << parentField();
        return out;
    }

    void fillColour()
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        CategoryDialogState *s = m_state;
        auto *v = qobject_cast<QVBoxLayout *>(m_colour->layout());
        while (QLayoutItem *item = v->takeAt(0)) {
            if (QWidget *w = item->widget()) {
                // A click on a swatch leads back here through the changed signal, so the swatch
                // may be the sender of the signal still running. Deleting it at once would pull it
                // from under its own click; it is hidden now and deleted later.
                w->hide();
                w->deleteLater();
            }
            delete item;
        }
        if (s->showsInheritHint()) {
            // parentName() is dereferenced unchecked, so showsInheritHint() must be true only
            // while a parent with a known label is set.
            auto *hint = new KitText(QString(t.subgroupInheritsColour)
                                         .replace(QStringLiteral("{parent}"), *s->parentName()),
                                     13,
                                     rgba(palette::OfficeSecondary));
            hint->setObjectName(QStringLiteral("categoryInheritHint"));
            hint->setWrap(true);
            hint->setMaxLines(0);
            v->addWidget(hint);
        }
        auto *swatches = new QWidget;
        swatches->setObjectName(QStringLiteral("categorySwatches"));
        auto *flow = new FlowLayout(10, swatches);
        flow->setContentsMargins(0, 0, 0, 0);
        auto add = [&](SwatchKind kind,
                       const std::optional<QString> &preset,
                       QColor fill,
                       bool on,
                       const QString &name) {
            auto *swatch = new CategorySwatch(kind, std::move(fill), on);
            swatch->setObjectName(name);
            flow->addWidget(swatch);
            QPointer<CategoryDialogState> state(s);
            if (kind == SwatchKind::Custom) {
                QObject::connect(swatch, &QAbstractButton::clicked, this, [this] { pickCustom(); });
            } else {
                // preset is captured by copy, since the argument it refers to is gone by the time
                // of the click. An unset preset clears the colour.
                QObject::connect(swatch, &QAbstractButton::clicked, this, [this, preset] {
                    m_state->color = preset;
                    emit m_state->changed();
                    refreshSave();
                });
            }
        };
        add(SwatchKind::None,
            std::nullopt,
            QColor(),
            s->isSelected(std::nullopt),
            QStringLiteral("swatch-none"));
        const QList<QString> &presets = categoryPresetColors();
        for (int i = 0; i < CategorySwatchCount; ++i)
            add(SwatchKind::Preset,
                presets.at(i),
                categoryStripeColor(std::optional(presets.at(i))),
                s->isSelected(presets.at(i)),
                QStringLiteral("swatch-") + presets.at(i));
        // The fill is the state's colour, but it shows only while that colour is custom.
        add(SwatchKind::Custom,
            std::nullopt,
            categoryStripeColor(s->color),
            s->isCustom(),
            QStringLiteral("swatch-custom"));
        v->addWidget(swatches);
        // An empty photo tile takes the colour as its background, so it has to follow each change.
        if (m_photo)
            m_photo->setBlankColor(categoryStripeColor(s->color));
    }

    void refreshColour()
    {
        // The state can report a change before rightColumn has made the box.
        if (m_colour)
            fillColour();
    }

    void pickCustom() { runInBackground(pickCustomColor(), lcCategoryEditor(), "custom colour"); }

    QCoro::Task<> pickCustomColor()
    {
        // The page can be closed while the picker is open, which destroys this body. Members may
        // be touched after the co_await only once self has been checked.
        QPointer<CategoryEditorBody> self(this);
        const QColor start = m_state->pickerStart();
        std::optional<QColor> picked = co_await pickCategoryColor(this, start);
        if (!self || !picked)
            co_return;
        // Stored as text like the presets, so a picked colour that equals one, say #1565C0,
        // selects that preset's swatch and not the custom one.
        m_state->color = categoryColorText(*picked);
        emit m_state->changed();
        refreshSave();
    }

    QList<QWidget *> rightColumn() override
    {
        const MenuCategoriesL &t = menuCategoriesL(this);
        CategoryDialogState *s = m_state;
        m_colour = new QWidget;
        auto *v = new QVBoxLayout(m_colour);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(10);
        // Needs m_colour with its vertical layout already in place, as fillColour casts and uses
        // it unchecked.
        fillColour();
        QList<QWidget *> out{new OfficeField(t.tillStripeColour, m_colour)};
        auto hint = [](const QString &text, const char *name) {
            auto *w = new KitText(text, 13, rgba(palette::OfficeSecondary));
            w->setObjectName(QString::fromLatin1(name));
            w->setWrap(true);
            w->setMaxLines(0);
            return w;
        };
        if (!s->isNew() && s->productCount() > 0)
            out << hint(QString(t.moveProductsFirst)
                            .replace(QStringLiteral("{count}"), QString::number(s->productCount())),
                        "categoryProductsHint");
        if (!s->isNew() && s->subgroupCount() > 0)
            out << hint(
                QString(t.moveSubgroupsFirst)
                    .replace(QStringLiteral("{count}"), QString::number(s->subgroupCount())),
                "categorySubgroupsHint");
        return out;
    }

    CategoryDialogState *m_state;
    MenuPhotoTile *m_photo = nullptr;
    KitButton *m_upload = nullptr;
    KitButton *m_remove = nullptr;
    std::function<void()> m_pick;
    std::function<void()> m_drop;
    KitText *m_photoError = nullptr;
    QWidget *m_colour = nullptr;
    bool m_focused = false;
};

} // namespace

OfficeFormPage *makeCategoryDialog(CategoryDialogArgs args)
{
    // The page does not exist yet when the body is made, so the body gets the address of a pointer
    // to it. The shared slot then goes to makeMenuEditorPage along with the parts.
    auto slot = std::make_shared<OfficeFormPage *>(nullptr);
    auto *state = new CategoryDialogState(std::move(args));
    auto *body = new CategoryEditorBody(state, slot.get());
    // The body owns the state from here on, so both go together. categoryDialogState also depends
    // on this, as it looks for the state among the page's descendants.
    state->setParent(body);
    const MenuCategoriesL &t = menuCategoriesL(body);
    // The callbacks hold the state weakly: once it is gone, snapshot gives an empty value and
    // canSave gives false.
    QPointer<CategoryDialogState> guarded(state);
    MenuEditorPageParts parts;
    parts.title = state->args().title;
    parts.body = body;
    parts.snapshot = [guarded] {
        return guarded ? guarded->snapshot() : QVariant();
    };
    parts.canSave = [guarded] {
        return guarded && guarded->canSave();
    };
    parts.result = [guarded] {
        return std::any(guarded->result());
    };
    parts.saveLabel = t.save;
    parts.backLabel = t.cancel;
    parts.objectName = QStringLiteral("categoryDialog");
    if (state->canDelete()) {
        parts.deleteLabel = t.deleteButton;
        // No question here: the tree sends the deletion and shows the server's refusal.
        parts.onDelete = [](OfficeFormPage *page) {
            if (Navigator *nav = Navigator::of(page))
                nav->closeRoute(page, std::any(CategoryEditResult::removal()));
        };
    }
    return makeMenuEditorPage(slot, std::move(parts));
}

// Searches the page's children recursively and gives null for a null page or one without such a
// state.
CategoryDialogState *categoryDialogState(OfficeFormPage *page)
{
    return page ? page->findChild<CategoryDialogState *>() : nullptr;
}

} // namespace tovu
