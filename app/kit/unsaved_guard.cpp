#include "unsaved_guard.h"

#include "form_parts.h"
#include "i18n/unsaved_l10n.h"
#include "kit_modal.h"
#include "kit_widgets.h"
#include "navigator.h"
#include "theme.h"

#include <QBoxLayout>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUnsavedGuard, "tovu.unsaved_guard")

namespace tovu {

bool isVariantMap(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QVariantMap>()
           || v.metaType() == QMetaType::fromType<QVariantHash>();
}

bool isVariantList(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<QVariantList>();
}

bool sameValueTree(const QVariant &a, const QVariant &b)
{
    if (isVariantList(a) && isVariantList(b)) {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!sameValueTree(x.at(i), y.at(i)))
                return false;
        return true;
    }
    if (isVariantMap(a) && isVariantMap(b)) {
        const QVariantMap x = a.toMap(), y = b.toMap();
        if (x.size() != y.size())
            return false;
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            auto other = y.constFind(it.key());
            if (other == y.cend() || !sameValueTree(it.value(), other.value()))
                return false;
        }
        return true;
    }
    if (isVariantList(a) || isVariantList(b) || isVariantMap(a) || isVariantMap(b))
        return false;
    return a == b;
}

// ---- the question -----------------------------------------------------------------------------

namespace {

class AnswerButtons final : public QWidget
{
public:
    AnswerButtons(QWidget *stay, QWidget *discard, QWidget *save)
        : m_stay(stay)
        , m_discard(discard)
        , m_save(save)
    {
        new QBoxLayout(QBoxLayout::LeftToRight, this);
        layout()->setContentsMargins(0, 0, 0, 0);
        arrange(true);
    }
    bool inRow() const { return m_row; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width() >= 420 || !m_save); }

private:
    void arrange(bool row)
    {
        if (row == m_row && m_done)
            return;
        m_done = true;
        m_row = row;
        auto *l = static_cast<QBoxLayout *>(layout());
        while (QLayoutItem *item = l->takeAt(0))
            delete item;
        l->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
        l->setSpacing(row ? 12 : 10);
        const QList<QWidget *> order = row ? QList<QWidget *>{m_stay, m_discard, m_save}
                                           : QList<QWidget *>{m_save, m_discard, m_stay};
        for (QWidget *w : order)
            if (w)
                l->addWidget(w, 1);
    }
    QWidget *m_stay, *m_discard, *m_save;
    bool m_row = true;
    bool m_done = false;
};

KitButton *answerButton(const QString &label,
                        QRgb fill,
                        std::function<void()> onTap,
                        const QString &name)
{
    KitButton::Look look;
    look.fill = rgba(fill);
    look.text = tileTextOn(rgba(fill));
    look.minHeight = 60;
    look.paddingH = 10;
    look.weight = QFont::Bold;
    auto *b = new KitButton(label, look, std::move(onTap));
    b->setObjectName(name);
    return b;
}

} // namespace

QCoro::Task<UnsavedChoice> askUnsavedChanges(QWidget *context, bool canSave)
{
    const UnsavedL &t = unsavedL(context);
    ModalOptions options;
    options.title = canSave ? t.saveChangesQuestion : t.unsavedChanges;
    options.backgroundColor = rgba(palette::OfficeSurface);
    options.foregroundColor = rgba(palette::OfficeText);
    const QString message = canSave ? t.changesNotSavedYet : t.leaveWithoutSaving;
    const QString discard = canSave ? t.dontSave : t.leave;
    const QString stay = t.stay;
    const QString save = t.save;
    ModalBuilder builder = [=](QWidget *dialog) -> QWidget * {
        auto *body = new QWidget;
        auto *l = new QVBoxLayout(body);
        l->setContentsMargins(20, 16, 20, 20);
        l->setSpacing(0);
        auto *text = new KitText(message, 16, withOpacity(rgba(palette::OfficeText), 0.85));
        text->setLineHeight(1.35);
        text->setWrap(true);
        text->setMaxLines(0);
        l->addWidget(text);
        l->addSpacing(20);
        QPointer<QWidget> d(dialog);
        const auto answer = [d](UnsavedChoice c) {
            return [d, c] {
                if (d)
                    closeModalWith(d.data(), c);
            };
        };
        l->addWidget(new AnswerButtons(
            answerButton(
                stay, 0xFFEDEDF0, answer(UnsavedChoice::Stay), QStringLiteral("unsaved-stay")),
            answerButton(discard,
                         palette::DarkRed,
                         answer(UnsavedChoice::Discard),
                         QStringLiteral("unsaved-discard")),
            canSave ? answerButton(save,
                                   palette::ActionBlue,
                                   answer(UnsavedChoice::Save),
                                   QStringLiteral("unsaved-save"))
                    : nullptr));
        return body;
    };
    const std::optional<UnsavedChoice> choice
        = co_await showCenteredModal<UnsavedChoice>(context, builder, 520, options);
    co_return choice.value_or(UnsavedChoice::Stay);
}

QCoro::Task<bool> confirmDiscardChanges(QWidget *context)
{
    const UnsavedChoice c = co_await askUnsavedChanges(context, false);
    co_return c == UnsavedChoice::Discard;
}

// ---- guard ------------------------------------------------------------------------------------

UnsavedGuard::UnsavedGuard(
    Scope scope, FormSnapshot snapshot, SaveAction saveAction, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_snapshot(std::move(snapshot))
    , m_saveAction(std::move(saveAction))
{
    setObjectName(QStringLiteral("unsaved-guard"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    if (child)
        l->addWidget(child);
    rebaseNow();
}

UnsavedGuard::SaveAction UnsavedGuard::always(FormSave save)
{
    if (!save)
        return {};
    return [save] {
        return save;
    };
}

void UnsavedGuard::rebase(const QWidget *context)
{
    for (const QWidget *w = context; w; w = w->parentWidget())
        if (auto *g = qobject_cast<UnsavedGuard *>(const_cast<QWidget *>(w))) {
            g->rebaseNow();
            return;
        }
}

void UnsavedGuard::rebaseNow()
{
    m_base = m_snapshot ? m_snapshot() : QVariant();
}

bool UnsavedGuard::isDirty() const
{
    return m_snapshot && !sameValueTree(m_base, m_snapshot());
}

void UnsavedGuard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    attach();
}

void UnsavedGuard::attach()
{
    Navigator *nav = Navigator::of(this);
    if (!nav)
        return;
    // A page guards the nearest route above it; a modal guards the modal layer it stands in.
    QWidget *route = nullptr;
    if (m_scope == Scope::Modal) {
        route = modalLayerOf(this);
    } else {
        for (QWidget *w = this; w && w != nav; w = w->parentWidget())
            if (nav->contains(w)) {
                route = w;
                break;
            }
    }
    if (!route)
        return;
    QPointer<UnsavedGuard> self(this);
    nav->setMayPop(route, [self]() -> QCoro::Task<bool> {
        if (!self)
            co_return true;
        co_return co_await self->mayLeave();
    });
}

QCoro::Task<bool> UnsavedGuard::mayLeave()
{
    QPointer<UnsavedGuard> self(this);
    if (m_asking)
        co_return false;
    if (!isDirty()) {
        if (m_scope == Scope::Page)
            rebaseNow();
        co_return true;
    }
    m_asking = true;
    const FormSave save = m_saveAction ? m_saveAction() : nullptr;
    UnsavedChoice choice = UnsavedChoice::Stay;
    try {
        choice = co_await askUnsavedChanges(this, bool(save));
    } catch (const std::exception &e) {
        qCWarning(lcUnsavedGuard) << "unsaved-changes question failed:" << e.what();
    }
    if (!self)
        co_return false;
    if (choice == UnsavedChoice::Save && save) {
        if (m_scope == Scope::Modal) {
            m_asking = false;
            // The save closes the modal itself when it succeeds; the back action stays refused.
            launchFormFlow(save, lcUnsavedGuard());
            co_return false;
        }
        try {
            co_await save();
        } catch (const std::exception &e) {
            // The editor reports its own failures; a stray one keeps the page and Back working.
            qCWarning(lcUnsavedGuard) << "save before leaving failed:" << e.what();
        } catch (...) {
            qCWarning(lcUnsavedGuard) << "save before leaving failed";
        }
        if (!self)
            co_return false;
        m_asking = false;
        co_return !isDirty();
    }
    m_asking = false;
    if (choice != UnsavedChoice::Discard)
        co_return false;
    if (m_scope == Scope::Page)
        rebaseNow();
    co_return true;
}

} // namespace tovu
