/*
 * Supplies the pieces that forms with document lines share: reading an item's id, marking a wrong
 * field, laying out a line and opening a page for a result. The line layout and the heads above it
 * both take the end slot's width from one constant, which keeps the columns in step with the
 * remove button.
 */
#include "office_document_form.h"

#include "api_json.h"
#include "i18n/general_l10n.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "theme.h"

#include <QHBoxLayout>

namespace tovu {

// A missing id and one that is not a string, such as the number 7, both give an empty text.
// Looking up an empty id with indexOf() therefore finds the first line without a usable one.
QString document_lines::itemId(const boost::json::object &item)
{
    const boost::json::value *id = item.if_contains("id");
    return id && id->is_string() ? json::qstr(id->get_string()) : QString();
}

QString documentFieldMark(bool wrong)
{
    return wrong ? QStringLiteral("QLineEdit { border: 1px solid #FF453A; border-radius: 8px; }")
                 : QString();
}

KitIconButton *documentLineRemoveButton(std::function<void()> remove,
                                        const QString &name,
                                        const QWidget *context)
{
    auto *button
        = new KitIconButton(icons::close(), 18, rgba(palette::OfficeSecondary), std::move(remove));
    button->setObjectName(name);
    button->setToolTip(generalL(context).deleteAction);
    return button;
}

void layOutDocumentLine(QWidget *row,
                        const QList<std::pair<QWidget *, int>> &cells,
                        QWidget *remove)
{
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(16, 8, 0, 8);
    l->setSpacing(0);
    for (int i = 0; i < cells.size(); ++i) {
        const int pad = i == 0 ? 0 : 4;
        auto *box = new QWidget;
        auto *bl = new QHBoxLayout(box);
        bl->setContentsMargins(pad, 0, pad, 0);
        bl->addWidget(cells.at(i).first);
        // Ignoring the cells' own width leaves only the shares to decide: shares 2 and 1 split 300
        // px into 200 and 100, whatever the cells hold.
        box->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        l->addWidget(box, cells.at(i).second);
    }
    auto *end = new QWidget;
    end->setFixedWidth(DocumentLineRemoveSlot);
    auto *el = new QHBoxLayout(end);
    // 56 - 40 leaves a margin of 16 px and exactly 40 px for the button.
    el->setContentsMargins(0, 0, DocumentLineRemoveSlot - 40, 0);
    el->addWidget(remove, 0, Qt::AlignCenter);
    l->addWidget(end);
}

QCoro::Task<bool> openOfficePage(QWidget *context, std::function<QWidget *()> make)
{
    QPointer<Navigator> navigator = Navigator::of(context);
    if (!navigator)
        co_return false;
    const std::optional<bool> result = co_await navigator->push<bool>(make());
    // A page closed without a result counts as false, the same as one that changed nothing.
    co_return result.value_or(false);
}

QWidget *documentLinesHeader(const QList<TableColumn> &heads)
{
    auto *header = new QWidget;
    auto *hl = new QHBoxLayout(header);
    hl->setContentsMargins(0, 0, 0, 0);
    hl->setSpacing(0);
    hl->addWidget(officeTableHeader(heads), 1);
    hl->addSpacing(DocumentLineRemoveSlot - 16);
    return header;
}

} // namespace tovu
