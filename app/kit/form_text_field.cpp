/*
 * Wraps one of two Qt editors in a filled box and hides the difference between them. The
 * constructor creates either the one-line or the multi-line editor, and the other pointer stays
 * null, which is how the later methods tell the modes apart. Typing, setText and the clear button
 * all end in the editor's own change signal, which runs edited() to update the clear button and
 * pass the signal on.
 */
#include "form_text_field.h"

#include "form_parts.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "theme.h"
#include "virtual_keyboard.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tovu {

namespace {

constexpr QRgb FieldFill = 0x3D787880; // grey #787880 at 24 %
} // namespace

// ---- text field

FormTextField::FormTextField(QString hint, Options options, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(options.objectName);
    auto *box = new KitBox(rgba(FieldFill), 10);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(4);
    const QString style = QStringLiteral("background: transparent; border: none; color: white; "
                                         "font-size: 15pt;");
    QWidget *editor = nullptr;
    if (options.maxLines <= 1) {
        m_line = new QLineEdit;
        m_line->setPlaceholderText(hint);
        m_line->setStyleSheet(style);
        m_line->setMinimumHeight(36);
        connect(m_line, &QLineEdit::textChanged, this, &FormTextField::edited);
        editor = m_line;
    } else {
        m_multi = new QPlainTextEdit;
        m_multi->setPlaceholderText(hint);
        m_multi->setStyleSheet(style);
        m_multi->setTabChangesFocus(true);
        const int line = QFontMetrics(m_multi->font()).lineSpacing();
        // The height is fixed from the line count: with a line spacing of 20 px, three lines give
        // 3 × 20 + 24 = 84 px. Longer text scrolls inside the editor.
        m_multi->setFixedHeight(options.maxLines * line + 24);
        setKeyboardInputType(m_multi, InputConfiguration::Type::Multiline);
        connect(m_multi, &QPlainTextEdit::textChanged, this, &FormTextField::edited);
        editor = m_multi;
    }
    if (options.phone)
        setKeyboardInputType(editor, InputConfiguration::Type::Phone);
    row->addWidget(editor, 1);
    // Clearing goes through setText, so the editor reports the change and the button hides itself
    // in edited().
    m_clear
        = new KitIconButton(icons::close(), 18, rgba(FormDimmed), [this] { setText(QString()); });
    m_clear->setObjectName(QStringLiteral("clearField"));
    m_clear->setBoxSize(32);
    m_clear->setVisible(false);
    row->addWidget(m_clear, 0, Qt::AlignTop);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(box);
}

QString FormTextField::text() const
{
    // Exactly one of the two editors exists after construction, so a null m_line means that
    // m_multi is set.
    return m_line ? m_line->text() : m_multi->toPlainText();
}

void FormTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_multi->setPlainText(text);
}

QWidget *FormTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_multi);
}

void FormTextField::focusEditor()
{
    editor()->setFocus(Qt::OtherFocusReason);
}

// Both editors' change signals arrive here. The button is updated before the signal goes out, so a
// listener already finds it matching the text.
void FormTextField::edited()
{
    m_clear->setVisible(!text().isEmpty());
    emit textChanged();
}

// ---- caption

KitText *formCaption(const QString &text)
{
    auto *caption = new KitText(text, 15, rgba(FormDimmed));
    caption->setWeight(QFont::DemiBold);
    caption->setContentsMargins(0, 0, 0, 6);
    return caption;
}

} // namespace tovu
