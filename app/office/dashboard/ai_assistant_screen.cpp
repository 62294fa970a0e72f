/*
 * Runs a chat about sales figures: a state object holds the messages, the period, the typed text
 * and the last error, and a page draws them. Typed questions, sample chips and the general
 * analysis all meet in send(), which shows the question at once, awaits the server and then
 * appends the answer or puts the old conversation back. Changes reach the page through changed(),
 * and sync() then adjusts the widgets that rebuild() made. The conversation is a shared list
 * replaced whole, so comparing pointers tells the page whether bubbles need work.
 */
#include "ai_assistant_screen.h"

#include "api_json.h"
#include "api_transport.h"
#include "flow_layout.h"
#include "form_text_field.h"
#include "i18n.h"
#include "i18n/ai_assistant_l10n.h"
#include "kit_bar_button.h"
#include "kit_chrome.h"
#include "kit_icons.h"
#include "kit_widgets.h"
#include "locale_scope.h"
#include "office_periods.h"
#include "offline_store.h"
#include "selectable_text.h"
#include "theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAnalyst, "tovu.analyst")

namespace tovu {

namespace {

QString str(const char *s)
{
    return QString::fromUtf8(s);
}

const QColor Muted = QColor::fromRgba(palette::OfficeSecondary);
const QColor TextColor = QColor::fromRgba(palette::OfficeText);

QString daysText(const QString &text, int days)
{
    return fmt(text, {{str("n"), QString::number(days)}});
}

// A rounded panel in one colour, with an optional outline.
class AiPanel final : public QWidget
{
public:
    AiPanel(QColor fill, QColor outline, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_fill(fill)
        , m_outline(outline)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A colour with alpha 0, such as Qt::transparent, means no outline at all; the fill still
        // keeps the same inset.
        p.setPen(m_outline.alpha() ? QPen(m_outline, 1) : Qt::NoPen);
        p.setBrush(m_fill);
        // A 1 px pen is centred on its path, so the half pixel inset keeps the stroke on whole
        // pixels inside the widget: for a 100 px wide panel the path runs from 0.5 to 99.5 and the
        // line covers 0 to 100.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    QColor m_fill;
    QColor m_outline;
};

QString locationName()
{
    const std::optional<Menu> &menu = OfflineStore::instance().menu();
    return menu && menu->locationName ? *menu->locationName : QString();
}

} // namespace

// Tests run from the status to the single codes, and the first match returns. Besides the final
// fallback, only no_key carries a second line of detail; the other cases leave it empty, and
// sync() then hides that line.
AiError aiErrorFor(const AiAssistantL &t, const ApiRejected &refusal)
{
    if (refusal.status == 403)
        return {t.reportsAccessRequired, {}};
    const QString code = refusal.code.value_or(QString());
    if (code == u"no_key")
        return {t.notSetUp, t.noApiKey};
    if (code == u"no_sales")
        return {t.noSalesInPeriod, {}};
    if (code == u"refusal")
        return {t.modelDeclined, {}};
    if (code == u"bad_question")
        return {t.questionEmptyOrTooLong, {}};
    if (code == u"monthly_limit")
        return {t.monthlyLimitUsedUp, {}};
    if (code == u"daily_limit")
        return {t.dailyLimitUsedUp, {}};
    return {t.couldNotGetAnalysis, refusal.error.value_or(QString())};
}

// ---- the state

AiAssistantState::AiAssistantState(TovuApi api, RosterUser user, QObject *parent)
    : QObject(parent)
    , m_api(std::move(api))
    , m_user(std::move(user))
    , m_conversation(std::make_shared<const AiConversation>())
{}

void AiAssistantState::setInput(const QString &text)
{
    if (text == m_input)
        return;
    m_input = text;
    emit changed();
}

bool AiAssistantState::canAsk() const
{
    return !m_busy && !m_input.trimmed().isEmpty();
}

void AiAssistantState::setConversation(AiConversation conversation)
{
    // A new pointer each time, even for an empty list: syncConversation() takes an equal pointer
    // to mean that nothing changed, and send() keeps the old pointer to be able to go back.
    m_conversation = std::make_shared<const AiConversation>(std::move(conversation));
}

bool AiAssistantState::ask(const QString &text, const QString &language)
{
    const QString question = text.trimmed();
    // The length is counted after trimming and in UTF-16 units, as QString::size() does: 1000 pass
    // and 1001 are refused, while an emoji outside the basic plane counts as two.
    if (question.isEmpty() || question.size() > AiQuestionLimit || m_busy)
        return false;
    // The task is not kept: send() starts at once, runs to its first wait and goes on by itself,
    // so true means that the question was taken, not that an answer came.
    send(question, question, language);
    return true;
}

void AiAssistantState::analyze(const QString &language)
{
    send(std::nullopt, daysText(aiAssistantL(language).analyzeSalesQuestion, m_period), language);
}

// The texts are taken by value because the coroutine outlives the call: a reference to a caller's
// temporary would dangle after the first wait.
QCoro::Task<> AiAssistantState::send(std::optional<QString> question,
                                     QString shown,
                                     QString language)
{
    if (m_busy)
        co_return;
    // Holding the old list costs a pointer, not a copy, and serves twice: as the history for the
    // request and as the state to return to after a failure.
    const std::shared_ptr<const AiConversation> before = m_conversation;
    m_busy = true;
    m_error.reset();
    AiConversation asked = *before;
    asked << AiMessage{AiMessage::Role::user, shown};
    setConversation(std::move(asked));
    emit changed();
    emit scrollToEnd();

    boost::json::array history;
    for (const AiMessage &m : *before)
        history.push_back(
            boost::json::object{{"role", m.role == AiMessage::Role::user ? "user" : "assistant"},
                                {"content", json::jstr(m.content)}});
    // The state belongs to the screen and may be destroyed during the wait, so after it self is
    // tested before a member is touched. Until then the outcome stays in locals.
    QPointer<AiAssistantState> self(this);
    const bool isQuestion = question.has_value();
    std::optional<QString> answer;
    std::optional<AiError> error;
    try {
        // Made before it is awaited: g++ 12 destroys a temporary of an awaited expression twice.
        QCoro::Task<QString> asking
            = m_api.aiAsk(m_period, language, question, std::move(history), m_user.id);
        // m_period needs no copy to compare afterwards, since changePeriod() refuses while m_busy
        // is set.
        answer = co_await std::move(asking);
    } catch (const ApiRejected &e) {
        if (self)
            error = aiErrorFor(aiAssistantL(language), e);
    } catch (const std::exception &e) {
        qCInfo(lcAnalyst) << "analysis not received:" << e.what();
        if (self)
            error = AiError{aiAssistantL(language).noConnection, {}};
    }
    if (!self)
        co_return; // the screen was closed: nothing to show it on
    // Cleared before changed() goes out below, because sync() reads busy() to hide the thinking
    // row and to give the buttons their actions again.
    m_busy = false;
    if (answer) {
        takeAnswer(*answer, isQuestion);
        co_return;
    }
    // No half turn stays in the chat: the question goes back into the field's keeping.
    m_conversation = before;
    // m_input was left alone during the request and is emptied only by takeAnswer(), so a typed
    // question still stands in the field for another try.
    m_error = error;
    emit changed();
    emit scrollToEnd();
}

void AiAssistantState::takeAnswer(const QString &text, bool question)
{
    AiConversation answered = *m_conversation;
    answered << AiMessage{AiMessage::Role::assistant, text};
    setConversation(std::move(answered));
    if (question)
        m_input.clear();
    emit changed();
    emit scrollToEnd();
}

void AiAssistantState::changePeriod(int days)
{
    // Refused during a request, so an answer can't land in a conversation about another period.
    if (days == m_period || m_busy)
        return;
    m_period = days;
    // Emptying the chat with the period keeps messages about the old number of days out of the
    // next request's history.
    setConversation({});
    m_error.reset();
    emit changed();
}

void AiAssistantState::clear()
{
    // Meant for an idle state: an answer arriving later would be appended to the emptied list.
    // syncComposer() keeps to this by taking the button's action away during a request. The period
    // and the typed text stay.
    setConversation({});
    m_error.reset();
    emit changed();
}

// ---- the page

AiAssistantScreen::AiAssistantScreen(TovuApi api, RosterUser user, QWidget *parent)
    : DashboardPage(parent)
    , m_state(new AiAssistantState(std::move(api), std::move(user), this))
{
    setObjectName(str("aiAssistantScreen"));
    connect(m_state, &AiAssistantState::changed, this, &AiAssistantScreen::sync);
    connect(m_state, &AiAssistantState::scrollToEnd, this, &AiAssistantScreen::scrollDown);
    rebuild();
}

void AiAssistantScreen::firstShown()
{
    // Built first before the page had its window: its texts are read again in its scope.
    rebuild();
}

void AiAssistantScreen::ask(const QString &text)
{
    m_state->ask(text, LocaleScope::codeOf(this));
}

bool AiAssistantScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The keyboard's send key asks; Shift with it starts a new line.
    if (m_field && watched == m_field->editor() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & Qt::ShiftModifier)) {
            // The key press is swallowed even when ask() refuses the text, so a plain Enter puts
            // no line break into the editor.
            ask(m_state->input());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AiAssistantScreen::rebuild()
{
    const AiAssistantL &t = aiAssistantL(this);
    // A widget holds one layout at a time, so the old one must go before the new one can be set.
    delete layout();
    // Only direct child widgets go. m_state is a QObject and no widget, so the conversation, the
    // period and the typed text survive a change of language or width.
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        child->deleteLater();
    m_bubbles.clear();
    m_suggestions.clear();
    // With no shown list to compare against, syncConversation() makes every bubble anew for the
    // new layout.
    m_shown.reset();
    // Null pointers matter on the path without access: it returns before building the list, and
    // sync() takes a null m_list as the sign to do nothing.
    m_scroll = nullptr;
    m_list = nullptr;
    m_listLayout = nullptr;
    m_field = nullptr;
    m_send = nullptr;
    m_clear = nullptr;
    m_analyze = nullptr;
    m_scope = m_intro = m_thinking = m_errorBox = nullptr;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    if (!m_state->mayAsk()) {
        m_scaffold = new OfficeReportScaffold(
            t.aiAssistant, new OfficeLoadError(t.reportsAccessRequired), {});
        outer->addWidget(m_scaffold);
        return;
    }

    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QList<PeriodOption<int>> periods;
    for (int days : AiPeriods)
        periods << PeriodOption<int>{days, daysText(t.days, days)};
    auto *chips = new OfficePeriodChips<int>(
        periods, m_state->periodDays(), [this](const int &d) { m_state->changePeriod(d); });
    chips->setObjectName(str("aiPeriods"));
    applyOfficeLook(chips);
    auto *chipRow = new QWidget;
    auto *chipLayout = new QHBoxLayout(chipRow);
    chipLayout->setContentsMargins(16, 8, 16, 8);
    chipLayout->addWidget(chips, 1);
    column->addWidget(chipRow);

    // The conversation.
    m_list = new QWidget;
    m_list->setObjectName(str("aiConversation"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(16, 8, 16, 8);
    m_listLayout->setSpacing(10);
    auto *scope = new KitText(QString(), 13, Muted);
    scope->setObjectName(str("aiScope"));
    scope->setWrap(true);
    m_scope = scope;
    m_listLayout->addWidget(m_scope);

    auto *intro = new AiPanel(QColor::fromRgba(palette::OfficeSurface), Qt::transparent);
    intro->setObjectName(str("aiIntro"));
    auto *il = new QHBoxLayout(intro);
    il->setContentsMargins(16, 16, 16, 16);
    il->addWidget(new KitIconButton(icons::chart(), 22, QColor::fromRgba(palette::AccentBlue), {}),
                  0,
                  Qt::AlignTop);
    auto *introText = new KitText(t.askHint, 14, TextColor);
    introText->setWrap(true);
    il->addWidget(introText, 1);
    m_intro = intro;
    m_listLayout->addWidget(m_intro);

    auto *thinking = new AiPanel(QColor::fromRgba(palette::OfficeSurface), Qt::transparent);
    thinking->setObjectName(str("aiThinking"));
    auto *tl = new QHBoxLayout(thinking);
    tl->setContentsMargins(16, 12, 16, 12);
    tl->addWidget(new KitSpinner(16, 2, Muted));
    tl->addWidget(new KitText(t.thinking, 14, Muted), 1);
    m_thinking = thinking;
    m_listLayout->addWidget(m_thinking);

    QColor errorFill = QColor::fromRgba(palette::Red);
    errorFill.setAlpha(40);
    auto *errorBox = new AiPanel(errorFill, QColor::fromRgba(palette::Red));
    errorBox->setObjectName(str("ai-error"));
    auto *el = new QVBoxLayout(errorBox);
    el->setContentsMargins(14, 12, 14, 12);
    auto *errorTitle = new KitText(QString(), 14, QColor::fromRgba(palette::Red));
    errorTitle->setObjectName(str("aiErrorTitle"));
    errorTitle->setWeight(QFont::DemiBold);
    errorTitle->setWrap(true);
    el->addWidget(errorTitle);
    auto *errorDetail = new KitText(QString(), 13, Muted);
    errorDetail->setObjectName(str("aiErrorDetail"));
    errorDetail->setWrap(true);
    el->addWidget(errorDetail);
    m_errorBox = errorBox;
    m_listLayout->addWidget(m_errorBox);
    m_listLayout->addStretch();

    m_scroll = transparentScrollArea();
    m_scroll->setObjectName(str("aiScroll"));
    QWidget *centred = officePageWidth(m_list);
    m_scroll->setWidget(centred);
    centred->setAutoFillBackground(false); // the scroll area turns it on
    column->addWidget(m_scroll, 1);

    // The composer.
    auto *composer = new QWidget;
    auto *cl = new QVBoxLayout(composer);
    cl->setContentsMargins(16, 8, 16, 8);
    auto *chipsBox = new QWidget;
    chipsBox->setObjectName(str("aiSuggestions"));
    auto *chipsRow = new FlowLayout(8, chipsBox);
    // The chips get no action here. Each keeps its question as a property, from which
    // syncComposer() builds the action each time it runs.
    for (const QString &q : t.sampleQuestions) {
        auto *chip = new KitButton(q,
                                   KitButton::Look{.fill = QColor::fromRgba(palette::OfficeSurface),
                                                   .text = TextColor,
                                                   .radius = 16,
                                                   .minHeight = 32,
                                                   .fontPx = 13,
                                                   .weight = QFont::Normal},
                                   {});
        chip->setObjectName(str("aiSuggestion"));
        chip->setProperty("question", q);
        m_suggestions << chip;
        chipsRow->addWidget(chip);
    }
    cl->addWidget(chipsBox);
    cl->addWidget(formCaption(t.yourQuestion));
    auto *inputRow = new QHBoxLayout;
    m_field = new FormTextField(
        t.questionExample, FormTextField::Options{.maxLines = 4, .objectName = str("ai-question")});
    m_field->setText(m_state->input());
    m_field->editor()->installEventFilter(this);
    connect(m_field, &FormTextField::textChanged, this, [this] {
        // The flag marks texts written by the code itself; without it the setText() calls here and
        // in syncComposer() would run this handler again.
        if (m_syncingField || !m_field)
            return;
        QString text = m_field->text();
        if (text.size() > AiQuestionLimit) {
            // A pasted text of 1200 units is cut to the first 1000 and written back, so the field
            // and the state hold the same text.
            text.truncate(AiQuestionLimit);
            m_syncingField = true;
            m_field->setText(text);
            m_syncingField = false;
        }
        m_state->setInput(text);
    });
    inputRow->addWidget(m_field, 1);
    m_send = new KitButton(t.ask,
                           KitButton::Look{.fill = QColor::fromRgba(palette::AccentBlue),
                                           .text = Qt::white,
                                           .minHeight = 44,
                                           .fontPx = 15,
                                           .paddingH = 16},
                           {});
    m_send->setObjectName(str("ai-send"));
    inputRow->addWidget(m_send, 0, Qt::AlignBottom);
    cl->addLayout(inputRow);
    column->addWidget(officePageWidth(composer));

    // The footer's buttons: their holder stays, the buttons follow the state.
    auto *footerBox = new QWidget;
    footerBox->setObjectName(str("aiFooter"));
    auto *fl = new QHBoxLayout(footerBox);
    fl->setContentsMargins(0, 0, 0, 0);
    BarButton::Options clearOptions;
    clearOptions.light = true;
    m_clear = new BarButton(officeIcons::deleteOutline(), t.clear, clearOptions);
    m_clear->setObjectName(str("ai-clear"));
    fl->addWidget(m_clear);
    BarButton::Options analyzeOptions;
    analyzeOptions.light = true;
    analyzeOptions.color = QColor::fromRgba(palette::AccentBlue);
    m_analyze = new BarButton(icons::chart(), t.analyzeSales, analyzeOptions);
    m_analyze->setObjectName(str("ai-analyze"));
    fl->addWidget(m_analyze);

    OfficeReportScaffold::Options options;
    options.trailing << footerBox;
    m_scaffold = new OfficeReportScaffold(t.aiAssistant, page, options);
    outer->addWidget(m_scaffold);
    sync();
}

void AiAssistantScreen::sync()
{
    if (!m_list)
        return;
    const AiAssistantL &t = aiAssistantL(this);
    static_cast<KitText *>(m_scope)->setText(fmt(
        t.answersScope,
        {{str("location"), locationName()}, {str("n"), QString::number(m_state->periodDays())}}));
    if (auto *chips = findChild<OfficePeriodChips<int> *>(str("aiPeriods")))
        chips->setSelected(m_state->periodDays());
    syncConversation();
    m_intro->setVisible(m_state->conversation()->isEmpty() && !m_state->busy());
    m_thinking->setVisible(m_state->busy());
    const std::optional<AiError> &error = m_state->error();
    m_errorBox->setVisible(error.has_value());
    if (error) {
        m_errorBox->findChild<KitText *>(str("aiErrorTitle"))->setText(error->title);
        auto *detail = m_errorBox->findChild<KitText *>(str("aiErrorDetail"));
        detail->setText(error->detail);
        detail->setVisible(!error->detail.isEmpty());
    }
    syncComposer();
}

void AiAssistantScreen::syncConversation()
{
    const std::shared_ptr<const AiConversation> &now = m_state->conversation();
    // Typing also leads here through changed(); the pointer is then the same and no bubble is
    // touched.
    if (now == m_shown)
        return;
    const AiConversation &messages = *now;
    // Kept bubbles: the shown messages that still open the conversation. An answer appended
    // lays out only its own bubble.
    int kept = 0;
    // With messages A and B shown and C appended, kept reaches 2 and one bubble is made. After a
    // failed request the list falls back from A, B, C to A, B, and only the last bubble is
    // deleted.
    if (m_shown)
        while (kept < m_bubbles.size() && kept < messages.size() && kept < m_shown->size()
               && (*m_shown)[kept] == messages[kept])
            ++kept;
    while (m_bubbles.size() > kept)
        delete m_bubbles.takeLast();
    for (int i = kept; i < messages.size(); ++i) {
        QWidget *b = bubble(messages[i]);
        m_listLayout->insertWidget(m_listLayout->indexOf(m_thinking), b);
        m_bubbles << b;
    }
    m_shown = now;
}

QWidget *AiAssistantScreen::bubble(const AiMessage &message)
{
    ++m_bubblesMade;
    const bool mine = message.role == AiMessage::Role::user;
    QColor tint = QColor::fromRgba(palette::AccentBlue);
    tint.setAlpha(60);
    auto *panel = mine ? new AiPanel(tint, Qt::transparent)
                       : new AiPanel(QColor::fromRgba(palette::OfficeSurface),
                                     QColor::fromRgba(palette::OfficeBorder));
    panel->setObjectName(mine ? str("aiUserMessage") : str("aiAssistantMessage"));
    auto *pl = new QVBoxLayout(panel);
    pl->setContentsMargins(14, 10, 14, 10);
    auto *text = new SelectableText(message.content, 14, TextColor);
    text->setObjectName(str("aiMessageText"));
    pl->addWidget(text);
    if (!mine)
        return panel;
    // The user's bubble stands at the end, at most 85 % of the width.
    auto *row = new QWidget;
    row->setObjectName(str("aiUserRow"));
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->addStretch(15);
    rl->addWidget(panel, 85);
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The row, not the panel, is returned for a user's message: deleting it from m_bubbles takes
    // the panel along as its child.
    return row;
}

void AiAssistantScreen::syncComposer()
{
    const bool busy = m_state->busy();
    // Writes only a real difference, such as the field emptied after an answer; while the user
    // types both sides already agree and the text is left alone.
    if (m_field && m_field->text() != m_state->input()) {
        m_syncingField = true;
        m_field->setText(m_state->input());
        m_syncingField = false;
    }
    // An empty function takes the action away. The lambda reads the input at the press, not at
    // this sync.
    m_send->setAction(m_state->canAsk() ? std::function<void()>([this] { ask(m_state->input()); })
                                        : std::function<void()>());
    for (KitButton *chip : m_suggestions) {
        const QString q = chip->property("question").toString();
        chip->setAction(busy ? std::function<void()>()
                             : std::function<void()>([this, q] { ask(q); }));
    }
    m_clear->setVisible(!m_state->conversation()->isEmpty());
    m_clear->setOnPressed(busy ? std::function<void()>()
                               : std::function<void()>([this] { m_state->clear(); }));
    m_analyze->setOnPressed(busy ? std::function<void()>() : std::function<void()>([this] {
        m_state->analyze(LocaleScope::codeOf(this));
    }));
}

void AiAssistantScreen::scrollDown()
{
    // After the next frame, once the new bubble has its height.
    QPointer<QScrollArea> scroll(m_scroll);
    // The timer is bound to this screen, and the QPointer covers the other case: rebuild() may
    // replace the scroll area before the timer fires.
    QTimer::singleShot(0, this, [scroll] {
        if (!scroll)
            return;
        QScrollBar *bar = scroll->verticalScrollBar();
        // The bar owns the animation, so a scroll area deleted halfway takes it along; otherwise
        // it deletes itself at the end.
        auto *slide = new QPropertyAnimation(bar, "value", bar);
        slide->setDuration(200);
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->setStartValue(bar->value());
        slide->setEndValue(bar->maximum());
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

} // namespace tovu
