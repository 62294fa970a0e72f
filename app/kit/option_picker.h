#pragma once

// The option picker of the touch forms: one chip per option, under its heading, in a modal; a tap
// closes it with that option.

#include <QList>
#include <QString>
#include <QWidget>

#include <qcorotask.h>

#include <functional>
#include <optional>

namespace tovu {

class Chip;

struct OptionSection
{
    std::optional<QString> heading;
    QList<int> indices; // into the options, in list order
};
// Sections in the order their heading first occurs; the options without a heading form one too.
QList<OptionSection> optionSections(const QList<std::optional<QString>> &headings);

struct OptionEntry
{
    QString label;
    std::optional<QString> heading;
    bool selected = false;
};

// The picker's content: one chip per option under its heading; a tap closes with its index.
class OptionPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit OptionPicker(QList<OptionEntry> entries, QWidget *parent = nullptr);
    QList<Chip *> chips() const { return m_chips; }

private:
    QList<Chip *> m_chips;
};

// The index of the chosen entry, or none.
QCoro::Task<std::optional<int>> pickOptionIndex(QWidget *context,
                                                QString title,
                                                QList<OptionEntry> entries);

template<typename T>
QCoro::Task<std::optional<T>> pickOption(QWidget *context,
                                         std::function<QString(const T &)> label,
                                         QList<T> options,
                                         QString title,
                                         std::function<std::optional<QString>(const T &)> group
                                         = {},
                                         std::function<bool(const T &)> isSelected = {})
{
    QList<OptionEntry> entries;
    for (const T &option : options) {
        OptionEntry entry;
        entry.label = label(option);
        if (group)
            entry.heading = group(option);
        entry.selected = isSelected && isSelected(option);
        entries.append(std::move(entry));
    }
    const std::optional<int> index
        = co_await pickOptionIndex(context, std::move(title), std::move(entries));
    if (!index || *index < 0 || *index >= options.size())
        co_return std::nullopt;
    co_return options.at(*index);
}

} // namespace tovu
