/*
 * Groups options by heading and shows them as chips in a modal whose result is the index of the
 * tapped one. Sections hold positions in the caller's list instead of options, and each chip
 * closes the modal with its own position. The coroutine at the end builds the picker through the
 * modal's builder and waits for that result, so an index means the same entry however the chips
 * are arranged.
 */
#include "option_picker.h"

#include "chip.h"
#include "flow_layout.h"
#include "form_parts.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "theme.h"

#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tovu {

// ---- option picker

QList<OptionSection> optionSections(const QList<std::optional<QString>> &headings)
{
    QList<OptionSection> sections;
    for (int i = 0; i < headings.size(); ++i) {
        auto it = std::find_if(sections.begin(), sections.end(), [&](const OptionSection &s) {
            return s.heading == headings.at(i);
        });
        // Equal headings need not be adjacent: A, B, A gives A with indices 0 and 2, then B with
        // index 1. A missing heading matches only another missing one, not an empty string.
        if (it == sections.end()) {
            sections.append(OptionSection{headings.at(i), {}});
            // Appending can move the list's storage, so the iterator is taken anew.
            it = sections.end() - 1;
        }
        it->indices.append(i);
    }
    return sections;
}

OptionPicker::OptionPicker(QList<OptionEntry> entries, QWidget *parent)
    : QWidget(parent)
{
    refreshLayoutsOnFirstShow(this);
    QList<std::optional<QString>> headings;
    for (const OptionEntry &e : entries)
        headings.append(e.heading);
    QVBoxLayout *l = nullptr;
    QWidget *content = formColumn(nullptr, &l);
    // Chips are made section by section, but chips() follows the order of the entries, so each
    // slot exists before its chip is stored by index.
    for (int i = 0; i < entries.size(); ++i)
        m_chips.append(nullptr);
    for (const OptionSection &section : optionSections(headings)) {
        if (section.heading) {
            KitText *heading = dimLine(*section.heading, 13);
            heading->setContentsMargins(0, 0, 0, 6);
            l->addWidget(heading);
        }
        auto *box = new QWidget;
        auto *flow = new FlowLayout(8, box);
        for (int index : section.indices) {
            const OptionEntry &e = entries.at(index);
            auto *chip = new Chip(e.label, std::nullopt, e.selected, [this, index] {
                closeModalWith<int>(this, index);
            });
            flow->addWidget(chip);
            m_chips[index] = chip;
        }
        l->addWidget(box);
        l->addSpacing(12);
    }
    l->addStretch(1);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new OfficeDialogBody(content));
}

QCoro::Task<std::optional<int>> pickOptionIndex(QWidget *context,
                                                QString title,
                                                QList<OptionEntry> entries)
{
    // Made as a child of the opener so that it reads the opener's language and text direction
    // while it is built; the modal then moves it into its card. The other dialogs do the same.
    QPointer<QWidget> scope(context);
    // The guarded pointer turns null if the opener is destroyed before the builder runs.
    ModalBuilder builder = [entries, scope](QWidget *) -> QWidget * {
        return new OptionPicker(entries, scope.data());
    };
    ModalOptions options = formSheetOptions(std::move(title), 0.85);
    std::optional<int> picked
        = co_await showCenteredModal<int>(context, std::move(builder), 520, std::move(options));
    co_return picked;
}

} // namespace tovu
