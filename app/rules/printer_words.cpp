/*
 * Holds the fixed words of printed slips in Russian, Uzbek and English, and works out the names
 * and keys of payment methods. Each word function keeps one static record per language and lets
 * pick choose among them, so callers get references that stay valid while the program runs.
 * Payment names combine those words with the print menu: an aggregator comes first, then a label
 * changed by the office, then the built-in word, then the key. The key functions come in pairs,
 * one taking a menu and one passing the print menu to it.
 */
#include "printer_words.h"

#include "api_menu.h"
#include "printer.h"

#include "i18n/general_l10n.h"

namespace tovu {
namespace {

// Returns one of its own arguments by reference, so callers must pass objects that outlive the
// call, as the static records below do; a temporary would leave the result dangling. Being a
// template, it serves every record type with the same rule.
template<typename Words>
const Words &pick(QStringView language, const Words &ru, const Words &uz, const Words &en)
{
    // The codes are compared exactly, in lower case: "UZ" or an empty code falls through to
    // Russian.
    if (language == QLatin1String("uz"))
        return uz;
    if (language == QLatin1String("en"))
        return en;
    return ru;
}

// Reads up to the terminating zero and copies the text, so the QString does not depend on the
// literal.
QString s(const char16_t *text)
{
    return QString::fromUtf16(text);
}

} // namespace

// The three records are built together at the first call, whichever language is asked for, and
// shared from then on. C++ guarantees that this first initialisation runs once even with several
// threads.
const PaperWords &paperLabels(QStringView language)
{
    // The words are matched to the members of PaperWords by position, for example the 22nd to
    // toPay. All members are QString, so a swapped pair compiles and prints under the wrong
    // heading, and a word left out shifts those after it and leaves the last member empty. A new
    // member needs its word at the same place in all three records.
    static const PaperWords ru{s(u"ГОСТЕВОЙ СЧЁТ"),
                               s(u"Зал"),
                               s(u"Стол"),
                               s(u"Открыт"),
                               s(u"Заказ"),
                               s(u"Счёт"),
                               s(u"Гостей"),
                               s(u"Гость"),
                               s(u"Кассир"),
                               s(u"Официант"),
                               s(u"Наименование"),
                               s(u"Кол-во"),
                               s(u"Сумма"),
                               s(u"Полная сумма"),
                               s(u"Акция"),
                               s(u"Подарок"),
                               s(u"Скидка"),
                               s(u"Бонусами"),
                               s(u"Предоплата банкета"),
                               s(u"Обслуживание"),
                               s(u"Округление"),
                               s(u"ИТОГО К ОПЛАТЕ"),
                               s(u"Напечатан"),
                               s(u"Не является фискальным чеком"),
                               s(u"Внесено"),
                               s(u"Осталось"),
                               s(u"Доставка"),
                               s(u"С собой"),
                               s(u"ВНЕ ОЧЕРЕДИ"),
                               s(u"Курс"),
                               s(u"Остальной заказ")};
    // Same order as the Russian record; the lines match one to one, which makes the two easy to
    // compare.
    static const PaperWords uz{s(u"MEHMON HISOBI"),
                               s(u"Zal"),
                               s(u"Stol"),
                               s(u"Ochildi"),
                               s(u"Buyurtma"),
                               s(u"Hisob"),
                               s(u"Mehmonlar"),
                               s(u"Mehmon"),
                               s(u"Kassir"),
                               s(u"Ofitsiant"),
                               s(u"Nomi"),
                               s(u"Miqdori"),
                               s(u"Summasi"),
                               s(u"To'liq summa"),
                               s(u"Aksiya"),
                               s(u"Sovg'a"),
                               s(u"Chegirma"),
                               s(u"Bonuslar"),
                               s(u"Banket oldindan tolovi"),
                               s(u"Xizmat haqi"),
                               s(u"Yaxlitlash"),
                               s(u"JAMI TO'LOV"),
                               s(u"Chop etildi"),
                               s(u"Fiskal chek emas"),
                               s(u"Kiritildi"),
                               s(u"Qoldi"),
                               s(u"Yetkazib berish"),
                               s(u"Olib ketish"),
                               s(u"NAVBATSIZ"),
                               s(u"Kurs"),
                               s(u"Buyurtmaning qolgani")};
    static const PaperWords en{s(u"GUEST BILL"),
                               s(u"Hall"),
                               s(u"Table"),
                               s(u"Opened"),
                               s(u"Order"),
                               s(u"Bill"),
                               s(u"Guests"),
                               s(u"Guest"),
                               s(u"Cashier"),
                               s(u"Waiter"),
                               s(u"Item"),
                               s(u"Qty"),
                               s(u"Amount"),
                               s(u"Subtotal"),
                               s(u"Promo"),
                               s(u"Gift"),
                               s(u"Discount"),
                               s(u"Bonus"),
                               s(u"Banquet prepayment"),
                               s(u"Service charge"),
                               s(u"Rounding"),
                               s(u"TOTAL DUE"),
                               s(u"Printed"),
                               s(u"Not a fiscal receipt"),
                               s(u"Paid in advance"),
                               s(u"Remaining"),
                               s(u"Delivery"),
                               s(u"Takeaway"),
                               s(u"PRIORITY"),
                               s(u"Course"),
                               s(u"Rest of the order")};
    return pick(language, ru, uz, en);
}

// Works like paperLabels, with the member order of ReceiptWords. The two records share many words
// but not their positions, so lines cannot be copied from one to the other.
const ReceiptWords &receiptLabels(QStringView language)
{
    // Repeated words fill different members and must both stay: "Сумма" is sum and then totalSum,
    // "в т.ч. НДС" is vat and then totalVat, "Время" is orderTime and then time.
    static const ReceiptWords ru{s(u"ЧЕК ПРОДАЖИ"),
                                 s(u"Заказ"),
                                 s(u"Время"),
                                 s(u"Зал"),
                                 s(u"Кассир"),
                                 s(u"ИНН"),
                                 s(u"Стол"),
                                 s(u"Наименование"),
                                 s(u"Кол-во"),
                                 s(u"Сумма"),
                                 s(u"в т.ч. НДС"),
                                 s(u"Код упаковки"),
                                 s(u"ИКПУ"),
                                 s(u"Сумма"),
                                 s(u"в т.ч. НДС"),
                                 s(u"Обслуживание"),
                                 s(u"Чаевые"),
                                 s(u"Оцените визит"),
                                 s(u"Скидка"),
                                 s(u"Подарок"),
                                 s(u"Акция"),
                                 s(u"Бонусами"),
                                 s(u"ИТОГО К ОПЛАТЕ"),
                                 s(u"ОПЛАЧЕНО"),
                                 s(u"Округление"),
                                 s(u"Оплата"),
                                 s(u"Сдача"),
                                 s(u"сум"),
                                 s(u"ФИСКАЛЬНЫЕ ДАННЫЕ"),
                                 s(u"Терминал"),
                                 s(u"Время"),
                                 s(u"Чек №"),
                                 s(u"Фискальный признак"),
                                 s(u"КОПИЯ ЧЕКА")};
    // Here the members that share a word in Russian differ: "Summasi" and "Summa", "sh.j., QQS"
    // and "Jami QQS", "Vaqt" and "Vaqti". Merging such members because they look alike in one
    // language would lose these.
    static const ReceiptWords uz{s(u"SOTUV CHEKI"),
                                 s(u"Buyurtma"),
                                 s(u"Vaqt"),
                                 s(u"Zal"),
                                 s(u"Kassir"),
                                 s(u"STIR"),
                                 s(u"Stol"),
                                 s(u"Nomi"),
                                 s(u"Miqdori"),
                                 s(u"Summasi"),
                                 s(u"sh.j., QQS"),
                                 s(u"Qadoqlash kodi"),
                                 s(u"MXIK"),
                                 s(u"Summa"),
                                 s(u"Jami QQS"),
                                 s(u"Xizmat haqi"),
                                 s(u"Choychaqa"),
                                 s(u"Tashrifni baholang"),
                                 s(u"Chegirma"),
                                 s(u"Sovg'a"),
                                 s(u"Aksiya"),
                                 s(u"Bonuslar"),
                                 s(u"JAMI TO'LOV"),
                                 s(u"JAMI TO'LANDI"),
                                 s(u"Yaxlitlash"),
                                 s(u"To'lov"),
                                 s(u"Qaytim"),
                                 s(u"so'm"),
                                 s(u"FISKAL MA'LUMOTLAR"),
                                 s(u"Terminal"),
                                 s(u"Vaqti"),
                                 s(u"Chek raqami"),
                                 s(u"Fiskal belgi"),
                                 s(u"CHEK NUSXASI")};
    // Laid out four to a row and read across, not down: the first row fills title, order,
    // orderTime and hall.
    static const ReceiptWords en{
        s(u"SALES RECEIPT"), s(u"Order"),           s(u"Time"),      s(u"Hall"),
        s(u"Cashier"),       s(u"Tax ID"),          s(u"Table"),     s(u"Item"),
        s(u"Qty"),           s(u"Amount"),          s(u"incl. VAT"), s(u"Package code"),
        s(u"IKPU"),          s(u"Subtotal"),        s(u"incl. VAT"), s(u"Service charge"),
        s(u"Tip"),           s(u"Rate your visit"), s(u"Discount"),  s(u"Gift"),
        s(u"Promo"),         s(u"Bonus"),           s(u"TOTAL DUE"), s(u"PAID"),
        s(u"Rounding"),      s(u"Payment"),         s(u"Change"),    s(u"UZS"),
        s(u"FISCAL DATA"),   s(u"Terminal"),        s(u"Time"),      s(u"Receipt no."),
        s(u"Fiscal sign"),   s(u"RECEIPT COPY")};
    return pick(language, ru, uz, en);
}

// Five words by position: title, total, method, reason, stock.
const ReturnWords &returnLabels(QStringView language)
{
    static const ReturnWords ru{s(u"ВОЗВРАТ"),
                                s(u"ВОЗВРАЩЕНО"),
                                s(u"Способ"),
                                s(u"Причина"),
                                s(u"Товары возвращены на склад")};
    static const ReturnWords uz{s(u"QAYTARISH"),
                                s(u"QAYTARILDI"),
                                s(u"To'lov turi"),
                                s(u"Sabab"),
                                s(u"Tovarlar omborga qaytarildi")};
    static const ReturnWords en{
        s(u"RETURN"), s(u"REFUNDED"), s(u"Method"), s(u"Reason"), s(u"Items returned to stock")};
    return pick(language, ru, uz, en);
}

const LabelWords &labelWords(QStringView language)
{
    // The first word goes to made and the second to sellBy; swapped, a label would show its two
    // captions the wrong way round.
    static const LabelWords ru{s(u"Изготовлено"), s(u"Годен до")};
    static const LabelWords uz{s(u"Tayyorlangan"), s(u"Yaroqli")};
    static const LabelWords en{s(u"Made"), s(u"Sell by")};
    return pick(language, ru, uz, en);
}

const PaymentWords &paymentWords(QStringView language)
{
    // The cash and card words of these three records also stand in paymentMethodLabel as stock
    // names, so a rewording here should be compared with the lists there.
    static const PaymentWords ru{s(u"Наличные"), s(u"Карта"), s(u"Предоплата")};
    static const PaymentWords uz{s(u"Naqd"), s(u"Karta"), s(u"Oldindan to'lov")};
    static const PaymentWords en{s(u"Cash"), s(u"Card"), s(u"Prepayment")};
    return pick(language, ru, uz, en);
}

// Returns by value because the record is assembled on the spot from the general texts, unlike the
// static records of paymentWords. Both results suit paymentMethodLabel, which takes its words from
// the caller.
PaymentWords screenPaymentWords(const QString &language)
{
    const L &t = generalL(language);
    return PaymentWords{t.cash, t.card, t.prepayment};
}

// Works in two steps: the key first selects a built-in word and the stock names that may be
// replaced by it, then the print menu is searched for a label that overrides it. The menu is read
// anew at each call.
QString paymentMethodLabel(const PaymentWords &words, const QString &key)
{
    std::optional<QString> builtIn;
    QStringList stockNames;
    if (key == QLatin1String("cash")) {
        builtIn = words.cash;
        // All three languages are listed because the label in the menu need not be in the language
        // of `words`.
        stockNames = {s(u"Наличные"), s(u"Naqd"), s(u"Cash")};
    } else if (key == QLatin1String("card_terminal")) {
        builtIn = words.card;
        stockNames = {s(u"Карта"), s(u"Karta"), s(u"Card")};
    } else if (key == QLatin1String("payme")) {
        builtIn = QStringLiteral("Payme");
        stockNames = {QStringLiteral("Payme")};
    } else if (key == QLatin1String("click")) {
        builtIn = QStringLiteral("Click");
        stockNames = {QStringLiteral("Click")};
    } else if (key == QLatin1String("prepayment")) {
        // No stock names are set here, so any label the menu's payment methods give for this key
        // is taken as it stands.
        builtIn = words.prepayment;
    }
    // Without a print menu the built-in word or the key decides.
    if (const Menu *menu = printMenu()) {
        // Aggregators are searched first, so one whose key equals a payment method's key, even a
        // built-in one, hides that method's label.
        for (const SalesAggregator &a : menu->aggregators)
            if (a.key == key)
                return a.label;
        for (const PaymentMethodOption &m : menu->paymentMethods) {
            if (m.key != key)
                continue;
            // With English words, a "cash" method labelled "Наличные" is a stock name and prints
            // as "Cash", while one labelled "Касса 1" prints as named. For a key that is not built
            // in, the list is empty and the menu's label is returned.
            if (!stockNames.contains(m.label))
                return m.label;
            // The first entry with the key decides; a later duplicate is not looked at.
            break;
        }
    }
    // A key known neither here nor in the menu prints as itself, so the row still has a name.
    return builtIn.value_or(key);
}

// Accepts a null menu and treats it like one without payment methods, which is why printMenu() can
// be passed on unchecked. The result therefore holds at least one key.
QStringList activePaymentMethodKeys(const Menu *menu)
{
    if (menu && !menu->paymentMethods.isEmpty()) {
        QStringList keys;
        keys.reserve(menu->paymentMethods.size());
        for (const PaymentMethodOption &m : menu->paymentMethods)
            keys.push_back(m.key);
        return keys;
    }
    // The order counts, since callers may show or pick from the front. "prepayment" has a built-in
    // label in paymentMethodLabel but is not among these keys.
    return {QStringLiteral("cash"),
            QStringLiteral("card_terminal"),
            QStringLiteral("payme"),
            QStringLiteral("click")};
}

// Asks for the print menu at each call, so the keys follow a menu that has been replaced in
// between.
QStringList activePaymentMethodKeys()
{
    return activePaymentMethodKeys(printMenu());
}

// Builds on activePaymentMethodKeys, so a missing menu gives "cash" through the built-in keys.
QString defaultPaymentMethodKey(const Menu *menu)
{
    const QStringList keys = activePaymentMethodKeys(menu);
    // Cash wins wherever it stands in the list: payme, cash gives "cash", while card_terminal,
    // payme gives "card_terminal".
    if (keys.isEmpty() || keys.contains(QLatin1String("cash")))
        return QStringLiteral("cash");
    return keys.first();
}

QString defaultPaymentMethodKey()
{
    return defaultPaymentMethodKey(printMenu());
}

} // namespace tovu
