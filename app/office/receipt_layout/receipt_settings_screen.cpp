/*
 * Edits the receipt settings next to a sample slip that follows them. Controls write into
 * `ReceiptSettingsState`, and its signals drive the rest: `changed` rebuilds the form and renews
 * the Save button, `previewChanged` draws the sample again, `baselineTaken` moves the point from
 * which unsaved changes count, and `failed` shows a toast. The form's widgets are thrown away and
 * made anew at a rebuild, while the one preview is taken out first and put into the next layout.
 * Loading starts when the screen is first shown, after the signals are connected.
 */
#include "receipt_settings_screen.h"

#include "background_task.h"
#include "i18n/receipt_settings_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_report_kit.h"
#include "remote_images.h"
#include "slip_view.h"
#include "theme.h"
#include "tovu_toast.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

Q_LOGGING_CATEGORY(lcReceiptScreen, "tovu.office.receipt.screen")

namespace tovu {

namespace {

using Field = ReceiptSettingsState::Field;

// At this screen width and wider the preview stands in its own column beside the form.
constexpr int TwoColumnsFrom = 860;
constexpr int PreviewColumn = 320;
constexpr int PaperWidth = 42;
constexpr int ThumbSize = 64;

KitButton::Look outlined(QColor color)
{
    KitButton::Look look;
    look.text = color;
    look.outline = color;
    look.minHeight = 36;
    look.fontPx = 14;
    look.paddingH = 14;
    return look;
}

KitText *note(const QString &text, const char *name = nullptr)
{
    auto *t = new KitText(text, 13, rgba(palette::OfficeSecondary));
    t->setWrap(true);
    if (name)
        t->setObjectName(QString::fromLatin1(name));
    return t;
}

// The height is fixed by the number of lines, and a longer text scrolls inside. With a line
// spacing of 18, two lines give 18 × 2 + 36 = 72 and three give 90.
QPlainTextEdit *linesField(const QString &text, int lines, const QString &hint)
{
    auto *edit = new QPlainTextEdit(text);
    edit->setPlaceholderText(hint);
    // Room for the office look's padding around the lines.
    edit->setFixedHeight(edit->fontMetrics().lineSpacing() * lines + 36);
    return edit;
}

} // namespace

// ---- the preview

ReceiptPreview::ReceiptPreview(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("receiptPreview"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 16);
    column->setSpacing(10);
    m_title = new KitText(QString(), 15, QColor(0x1C, 0x1C, 0x1E));
    m_title->setWeight(QFont::DemiBold);
    column->addWidget(m_title);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    // No vertical bar is needed because `setSample` makes the area as high as the slip; a slip
    // wider than the card scrolls sideways.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The slip keeps its own size instead of being fitted to the area, which is why `setSample`
    // has to size it before putting it in.
    m_scroll->setWidgetResizable(false);
    // Paper reads left to right in every language: it starts at its left edge.
    m_scroll->setLayoutDirection(Qt::LeftToRight);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    column->addWidget(m_scroll);
}

void ReceiptPreview::setTitle(const QString &title)
{
    m_title->setText(title);
}

void ReceiptPreview::setSample(const QStringList &lines, const ReceiptLayout &layout)
{
    m_lines = lines;
    auto *slip = new SlipView(lines, PaperWidth, SlipStyle::monospace(11, 1.4), false, layout);
    slip->setObjectName(QStringLiteral("receiptPreviewSlip"));
    slip->setAutoFillBackground(false);
    slip->adjustSize();
    // The old slip goes with takeWidget; the area holds exactly one.
    delete m_scroll->takeWidget();
    m_scroll->setWidget(slip);
    // Room for the horizontal bar is added whether it shows or not, so that it does not cover the
    // last line when it appears: a slip of 400 with a bar of 14 gives 414.
    const int bar = m_scroll->horizontalScrollBar()->sizeHint().height();
    m_scroll->setFixedHeight(slip->sizeHint().height() + bar);
}

void ReceiptPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // Half a pixel inwards, the one-pixel outline lies on whole pixels and is not cut at the edge:
    // a widget 320 wide gets a path from 0.5 to 319.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    p.fillPath(card, Qt::white);
    p.setPen(QColor(0, 0, 0, 20));
    p.drawPath(card);
}

// ---- the form

class ReceiptSettingsBody final : public OfficeFormBody
{
public:
    ReceiptSettingsBody(ReceiptSettingsState *state, ReceiptPreview *preview)
        : m_state(state)
        , m_preview(preview)
    {
        setObjectName(QStringLiteral("receiptSettingsBody"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        preview->setParent(this);
        preview->hide();
        // Scheduled and not run at once: a change can come from the handler of a control which the
        // rebuild is about to replace.
        QObject::connect(
            state, &ReceiptSettingsState::changed, this, [this] { scheduleRebuild(); });
        QObject::connect(
            &RemoteImages::instance(), &RemoteImages::finished, this, [this](const QString &url) {
                // The signal tells of pictures loaded anywhere in the program, so others are
                // passed over. Just the label is filled, without a rebuild that would take the
                // cursor out of a field being typed in.
                if (url == m_thumbUrl)
                    showThumb();
            });
        rebuild();
    }

    void setWide(bool wide)
    {
        // Resizing calls this for each new width; without the check the form would be rebuilt
        // again and again instead of once when the limit is crossed.
        if (wide == m_wide)
            return;
        m_wide = wide;
        scheduleRebuild();
    }
    bool wide() const { return m_wide; }

protected:
    void rebuild() override
    {
        const ReceiptSettingsL &t = receiptSettingsL(this);
        ReceiptSettingsState *s = m_state;
        m_preview->setTitle(t.preview);
        // The preview outlives every build of the form: it is only laid out again here.
        m_preview->setParent(this);
        // Taking the preview out of the old content has to come before `replaceContent`, or it
        // would be lost with that content. It stays hidden for the error and the loading body;
        // `form` shows it again.
        m_preview->hide();
        // With no label, a picture that arrives while the error is shown or the logo is switched
        // off has nothing to fill, and `showThumb` returns at once.
        m_thumb = nullptr;
        QWidget *content = nullptr;
        // The error comes first, so it is shown whether or not settings are there. Without an
        // error, missing settings mean that there is nothing to edit yet.
        if (const std::optional<QString> error = s->error()) {
            QPointer<ReceiptSettingsState> state(s);
            std::function<void()> retry;
            if (s->canRetry())
                retry = [state] {
                    if (state)
                        runInBackground(state->load(), lcReceiptScreen(), "receipt settings load");
                };
            content = new OfficeLoadError(*error, retry);
            content->setObjectName(QStringLiteral("receiptLoadError"));
        } else if (!s->settings()) {
            content = officeStateBody(std::nullopt);
        } else {
            content = form(t);
        }
        replaceContent(content);
    }

private:
    QWidget *form(const ReceiptSettingsL &t)
    {
        auto *content = new QWidget;
        auto *cards = new QWidget;
        auto *cardColumn = new QVBoxLayout(cards);
        cardColumn->setContentsMargins(0, 0, 0, 0);
        cardColumn->setSpacing(16);
        cardColumn->addWidget(headerCard(t));
        cardColumn->addWidget(bodyCard(t));
        cardColumn->addWidget(promoCard(t));
        cardColumn->addStretch();
        m_preview->show();
        if (m_wide) {
            auto *row = new QHBoxLayout(content);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(16);
            row->addWidget(cards, 1, Qt::AlignTop);
            m_preview->setFixedWidth(PreviewColumn);
            row->addWidget(m_preview, 0, Qt::AlignTop);
        } else {
            auto *column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(16);
            // The same widget may come from the wide layout, where `setFixedWidth` set both limits
            // to 320; unless they are lifted it would keep that width above the cards.
            m_preview->setMinimumWidth(0);
            m_preview->setMaximumWidth(QWIDGETSIZE_MAX);
            column->addWidget(m_preview);
            column->addWidget(cards);
        }
        return content;
    }

    // `key` names the flag in the state and, behind "receiptSwitch_", the row itself. The handler
    // keeps the bare pointer, so a caller must pass a string that lasts, as the literals here do.
    OfficeSwitchRow *switchRow(const char *key, const QString &title, const QString &subline = {})
    {
        auto *row = new OfficeSwitchRow(title, m_state->flag(key), subline);
        row->setObjectName(QStringLiteral("receiptSwitch_") + QString::fromLatin1(key));
        QPointer<ReceiptSettingsState> state(m_state);
        QObject::connect(row, &OfficeSwitchRow::switched, row, [state, key](bool on) {
            if (state)
                state->setFlag(key, on);
        });
        return row;
    }

    QLineEdit *lineField(Field field, const char *name, const QString &hint = {})
    {
        // The stored text goes in before the signal is connected, so building the field does not
        // write back into the state.
        auto *edit = new QLineEdit(m_state->text(field));
        edit->setObjectName(QString::fromLatin1(name));
        edit->setPlaceholderText(hint);
        QPointer<ReceiptSettingsState> state(m_state);
        QObject::connect(edit, &QLineEdit::textChanged, edit, [state, field](const QString &text) {
            if (state)
                state->setText(field, text);
        });
        // Clearing goes through `textChanged`, so the state gets the empty text without a call of
        // its own.
        clearFieldSuffix(edit, [edit] { edit->clear(); });
        return edit;
    }

    QPlainTextEdit *textField(Field field, const char *name, int lines, const QString &hint = {})
    {
        QPlainTextEdit *edit = linesField(m_state->text(field), lines, hint);
        edit->setObjectName(QString::fromLatin1(name));
        QPointer<ReceiptSettingsState> state(m_state);
        // This signal carries no text, so the handler reads the field. The field is also the
        // connection's context, which ends the connection with it.
        QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [state, field, edit] {
            if (state)
                state->setText(field, edit->toPlainText());
        });
        return edit;
    }

    QWidget *headerCard(const ReceiptSettingsL &t)
    {
        ReceiptSettingsState *s = m_state;
        QList<QWidget *> rows;
        rows << switchRow("showLogo", t.showLogo);
        // The logo row exists only while its switch is on, so switching it needs the rebuild that
        // `changed` brings.
        if (s->flag("showLogo"))
            rows << logoField(t);
        rows << switchRow("showName", t.printVenueName, t.printVenueNameHint);
        rows << new OfficeField(
            t.textUnderLogo,
            textField(Field::HeaderText, "receiptHeaderText", 3, t.textUnderLogoHint));
        rows << new OfficeField(t.legalEntity, lineField(Field::LegalName, "receiptLegalName"));
        QLineEdit *taxId = lineField(Field::TaxId, "receiptTaxId");
        // A hint for on-screen keyboards; the text still reaches the state as typed.
        taxId->setInputMethodHints(Qt::ImhDigitsOnly);
        rows << new OfficeField(t.taxId, taxId);
        return new OfficeFormCard(t.header, rows);
    }

    QWidget *logoField(const ReceiptSettingsL &t)
    {
        ReceiptSettingsState *s = m_state;
        QPointer<ReceiptSettingsState> state(s);
        auto *box = new QWidget;
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        m_thumb = new QLabel;
        m_thumb->setObjectName(QStringLiteral("receiptLogoThumb"));
        m_thumb->setFixedSize(ThumbSize, ThumbSize);
        m_thumb->setAlignment(Qt::AlignCenter);
        // Remembered for the `finished` handler, which compares addresses, and set before
        // `showThumb` reads it.
        m_thumbUrl = s->thumbnailUrl();
        showThumb();
        row->addWidget(m_thumb);
        // Read once per build: while the state is busy both buttons get an empty function, and a
        // rebuild after that gives them their action back.
        const bool idle = !s->busy();
        auto *upload = new KitButton(
            t.upload,
            outlined(rgba(palette::AccentBlue)),
            idle ? std::function<void()>([state] {
                if (state)
                    runInBackground(state->uploadLogo(), lcReceiptScreen(), "receipt logo upload");
            })
                 : std::function<void()>());
        upload->setObjectName(QStringLiteral("receiptUploadLogo"));
        row->addWidget(upload);
        const std::optional<QString> own = s->logoUrl();
        if (own && !own->isEmpty()) {
            auto *remove = new KitButton(t.removeLogo,
                                         outlined(rgba(palette::Red)),
                                         idle ? std::function<void()>([state] {
                                             if (state)
                                                 state->removeLogo();
                                         })
                                              : std::function<void()>());
            remove->setObjectName(QStringLiteral("receiptRemoveLogo"));
            row->addWidget(remove);
        }
        row->addStretch();
        column->addLayout(row);
        column->addWidget(note(t.logoHint));
        return new OfficeField(t.logo, box);
    }

    // The thumbnail once its picture has loaded; nothing while loading or when it failed.
    void showThumb()
    {
        if (!m_thumb)
            return;
        std::optional<QImage> image;
        if (!m_thumbUrl.isEmpty())
            image = RemoteImages::instance().image(m_thumbUrl);
        // A picture of 1600 × 400 becomes 64 × 16, its shape kept. Without a usable picture the
        // label is emptied, so an earlier one does not stay.
        if (image && !image->isNull())
            m_thumb->setPixmap(QPixmap::fromImage(image->scaled(
                ThumbSize, ThumbSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        else
            m_thumb->clear();
    }

    QWidget *bodyCard(const ReceiptSettingsL &t)
    {
        ReceiptSettingsState *s = m_state;
        QPointer<ReceiptSettingsState> state(s);
        QList<QWidget *> rows;
        // The languages carry their own names, untranslated, so each can be found whatever
        // language the screen is in. The state gets the code, such as "uz".
        QWidget *language = officeSegments(
            [state](const QVariant &v) {
                if (state)
                    state->setLanguage(v.toString());
            },
            {{QStringLiteral("ru"), QStringLiteral("Русский")},
             {QStringLiteral("uz"), QStringLiteral("O'zbekcha")},
             {QStringLiteral("en"), QStringLiteral("English")}},
            s->language());
        language->setObjectName(QStringLiteral("receiptLanguage"));
        rows << new OfficeField(t.receiptLanguage, language);
        QWidget *vat = officeSegments(
            [state](const QVariant &v) {
                if (state)
                    state->setVatChoice(v.toInt());
            },
            {{12, QStringLiteral("12%")}, {0, t.noVat}},
            s->vatChoice());
        vat->setObjectName(QStringLiteral("receiptVat"));
        rows << new OfficeField(t.vatIncluded, vat);
        rows << switchRow("showOrderNumber", t.largeOrderNumber)
             << switchRow("showCashier", t.cashierName)
             << switchRow("showItemCodes", t.ikpuAndPackageCode)
             << switchRow("showReviewQr", t.rateVisitQr);
        return new OfficeFormCard(t.receiptBody, rows);
    }

    QWidget *promoCard(const ReceiptSettingsL &t)
    {
        ReceiptSettingsState *s = m_state;
        QPointer<ReceiptSettingsState> state(s);
        QList<QWidget *> rows;
        rows << new OfficeField(
            t.ownQr, lineField(Field::PromoQrUrl, "receiptPromoQrUrl", t.promoQrLinkHint));
        rows << new OfficeField(t.promoQrCaption,
                                textField(Field::PromoQrText, "receiptPromoQrText", 2));
        QWidget *mode = officeSegments(
            [state](const QVariant &v) {
                if (state)
                    state->setFooterMode(v.toString());
            },
            {{QStringLiteral("single"), t.oneMessage},
             {QStringLiteral("random"), t.severalRotating}},
            s->footerMode());
        mode->setObjectName(QStringLiteral("receiptFooterMode"));
        rows << new OfficeField(t.howItPrints, mode);
        // Which editor follows depends on the mode: one thank-you text, or a list of texts. A
        // change of mode therefore has to rebuild the card.
        if (!s->rotating()) {
            rows << new OfficeField(
                t.thankYouLine,
                textField(Field::FooterText, "receiptFooterText", 2, t.thanksForOrder));
        } else {
            auto *variants = new QWidget;
            auto *column = new QVBoxLayout(variants);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(8);
            // A row knows its text by index alone. With A, B and C, removing the first makes B
            // number 0, while B's old row still holds 1, so the rows must be built again after a
            // removal.
            for (qsizetype i = 0; i < s->variants().size(); ++i) {
                auto *line = new QWidget;
                line->setObjectName(QStringLiteral("receiptVariantRow"));
                auto *row = new QHBoxLayout(line);
                row->setContentsMargins(0, 0, 0, 0);
                QPlainTextEdit *edit = linesField(s->variants().at(i), 2, t.variantText);
                edit->setObjectName(QStringLiteral("receiptVariant"));
                QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [state, i, edit] {
                    if (state)
                        state->setVariant(i, edit->toPlainText());
                });
                row->addWidget(edit, 1);
                auto *remove
                    = new KitButton(t.removeVariant, outlined(rgba(palette::Red)), [state, i] {
                          if (state)
                              state->removeVariant(i);
                      });
                remove->setObjectName(QStringLiteral("receiptVariantRemove"));
                row->addWidget(remove, 0, Qt::AlignTop);
                column->addWidget(line);
            }
            if (s->variants().isEmpty())
                column->addWidget(note(t.addAtLeastOneVariant, "receiptNoVariants"));
            auto *add = new KitButton(
                QStringLiteral("+ ") + t.addVariant, outlined(rgba(palette::AccentBlue)), [state] {
                    if (state)
                        state->addVariant();
                });
            add->setObjectName(QStringLiteral("receiptAddVariant"));
            column->addWidget(add, 0, Qt::AlignLeft);
            rows << new OfficeField(t.messageVariants, variants);
        }
        return new OfficeFormCard(t.promoAndThanks, rows);
    }

    // Owned by the screen and not by the body, which is why the handlers hold it through a
    // `QPointer`.
    ReceiptSettingsState *m_state;
    ReceiptPreview *m_preview;
    // The label is deleted with the content it stands in, and the pointer then turns null by
    // itself.
    QPointer<QLabel> m_thumb;
    QString m_thumbUrl;
    // A first guess, put right by the screen's `resizeEvent`.
    bool m_wide = true;
};

// ---- the screen

ReceiptSettingsScreen::ReceiptSettingsScreen(TovuApi api, RosterUser user, QWidget *parent)
    : QWidget(parent)
    , m_state(new ReceiptSettingsState(std::move(api), std::move(user), this))
    , m_preview(new ReceiptPreview)
{
    setObjectName(QStringLiteral("receiptSettingsScreen"));
    const ReceiptSettingsL &t = receiptSettingsL(this);
    m_body = new ReceiptSettingsBody(m_state, m_preview);

    OfficeFormPageOptions options;
    options.title = t.receipt;
    options.body = m_body;
    options.saveLabel = t.save;
    options.maxWidth = 1200;
    QPointer<ReceiptSettingsState> state(m_state);
    options.snapshot = [state] {
        return state ? state->snapshot() : QVariant();
    };
    options.onSave = [state]() -> QCoro::Task<void> {
        if (state)
            co_await state->save();
    };
    // Nothing can be saved before the settings have loaded, nor while the state is busy.
    options.canSave = [state] {
        return state && state->settings() && !state->busy();
    };
    m_page = new OfficeFormPage(std::move(options));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);

    connect(m_state, &ReceiptSettingsState::changed, this, &ReceiptSettingsScreen::refreshSave);
    // The sample has a signal of its own, so it can be redrawn as the user types without
    // rebuilding the form and losing the cursor.
    connect(m_state, &ReceiptSettingsState::previewChanged, this, [this] {
        m_preview->setSample(m_state->previewLines(), m_state->layout());
    });
    connect(m_state, &ReceiptSettingsState::baselineTaken, this, [this] {
        m_page->guard()->rebaseNow();
    });
    connect(m_state, &ReceiptSettingsState::failed, this, [this](const QString &message) {
        showTovuToast(this, message, ToastOptions{.kind = ToastKind::error});
    });
    refreshSave();
}

bool ReceiptSettingsScreen::isWide() const
{
    return m_body->wide();
}

void ReceiptSettingsScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown again after being hidden; a second load would run over a form that may
    // hold unsaved edits.
    if (m_started)
        return;
    m_started = true;
    // Made before it joined its page's language scope: its own texts are read again now.
    retext();
    runInBackground(m_state->load(), lcReceiptScreen(), "receipt settings load");
}

void ReceiptSettingsScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // `width()` is already the new one here: 859 gives one column with the preview on top, 860
    // gives two.
    m_body->setWide(width() >= TwoColumnsFrom);
}

void ReceiptSettingsScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retext();
}

void ReceiptSettingsScreen::retext()
{
    // Without an app bar the title is passed over and the Save label is still renewed.
    if (auto *bar = m_page->findChild<OfficeAppBar *>())
        bar->title()->setText(receiptSettingsL(this).receipt);
    refreshSave();
}

void ReceiptSettingsScreen::refreshSave()
{
    const ReceiptSettingsL &t = receiptSettingsL(this);
    // Busy wins over saved, and "save" is left for when neither holds.
    const QString label = m_state->busy() ? t.saving : m_state->saved() ? t.saved : t.save;
    m_page->saveButton()->setLabel(label);
    // The button's label and whether it can be pressed depend on the same state, so both are
    // renewed together.
    m_page->refreshSave();
}

} // namespace tovu
