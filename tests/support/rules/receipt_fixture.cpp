/*
 * Builds one fixed café menu and one fixed order for receipt tests. The amounts are integers in a
 * single unit, and the line and order sums are written out rather than calculated, so a change to
 * a line's price, quantity or discount must be carried by hand into the order's totals. The lines
 * are filled first and the order's sums then follow from them.
 */
#include "rules/receipt_fixture.h"

namespace tovu::test {

LanguageMap names(const char *ru, const char *uz, const char *en)
{
    return LanguageMap{{{QStringLiteral("ru"), QString::fromUtf8(ru)},
                        {QStringLiteral("uz"), QString::fromUtf8(uz)},
                        {QStringLiteral("en"), QString::fromUtf8(en)}}};
}

MenuProduct product(const char *id, LanguageMap name, qint64 price)
{
    MenuProduct p;
    p.id = QString::fromLatin1(id);
    p.name = std::move(name);
    p.basePrice = price;
    return p;
}

Menu cafeMenu(const char *language)
{
    Menu menu;
    menu.locationName = QStringLiteral("Чайхана Навруз");
    menu.serviceChargePercent = 10;
    menu.capabilities.roundTotals = true;
    menu.paymentMethods = {{QStringLiteral("cash"), QStringLiteral("Наличные")},
                           {QStringLiteral("card_terminal"), QStringLiteral("Humo")}};
    ReceiptLayout &l = menu.receiptSettings;
    l.language = QString::fromLatin1(language);
    l.legalName = QStringLiteral("ООО «Навруз»");
    l.inn = QStringLiteral("305123456");
    // The blank line and the outer spaces reach the layout as they stand.
    l.headerText = QStringLiteral("ул. Навои, 12\n\n +998 71 200 00 00 ");
    l.footerText = QStringLiteral("Спасибо!");
    l.vatPercent = 12;
    return menu;
}

ReceiptOrder cafeOrder()
{
    ReceiptOrder order;
    order.clientUuid = QStringLiteral("0b7c3f52-1d2e-4c8a-9f10-6a5b4c3d2e1f");
    order.name = QStringLiteral("Заказ 12");
    // A local time, so the receipt's hour does not depend on the machine's time zone.
    order.createdAt = QDateTime(QDate(2025, 3, 5), QTime(8, 30));
    order.guests = 3;
    MenuTable table;
    table.id = QStringLiteral("t5");
    table.name = QStringLiteral("5");
    table.zone = QStringLiteral("Терраса");
    order.table = table;

    ReceiptLine plov;
    plov.product = product("plov", names("Плов", "Osh", "Plov"), 4500000);
    plov.product.packageCode = QStringLiteral("1234567");
    plov.product.ikpuCode = QStringLiteral("10202001001");
    plov.guest = 2;
    plov.unitPrice = plov.baseUnitPrice = plov.total = 4500000;

    ReceiptLine tea;
    tea.product = product("tea", names("Чай", "Choy", "Tea"), 800000);
    ModifierOption lemon;
    lemon.id = QStringLiteral("lemon");
    lemon.name = names("Лимон", "Limon", "Lemon");
    tea.modifiers = {lemon};
    tea.note = QStringLiteral("без сахара");
    tea.guest = 1;
    tea.promotionId = QStringLiteral("p1");
    tea.promotionName = QStringLiteral("Чай в подарок");
    tea.promotionKind = QStringLiteral("gift");
    // The gift is charged at nothing but keeps its base price; the difference, 800000, is recorded
    // as the saving.
    tea.unitPrice = 0;
    tea.baseUnitPrice = 800000;
    tea.total = 0;
    tea.promoSavings = 800000;

    ReceiptLine kebab;
    kebab.product = product("kebab", names("Шашлык", "Shashlik", "Kebab"), 12000000);
    kebab.product.unit = QStringLiteral("kg");
    kebab.product.soldByWeight = true;
    kebab.weight = 0.35;
    kebab.guest = 2;
    kebab.unitPrice = kebab.baseUnitPrice = 12000000;
    // The price is per kilogram: 12000000 × 0.35 = 4200000.
    kebab.total = 4200000;

    ReceiptLine samsa;
    samsa.product = product("samsa", names("Самса", "Somsa", "Samsa"), 600000);
    samsa.qty = 2;
    samsa.guest = 1;
    samsa.discountPercent = 10;
    samsa.unitPrice = samsa.baseUnitPrice = 600000;
    // The line total is taken before the line's own discount: 2 × 600000 = 1200000, with 10 % of
    // it, 120000, held separately below.
    samsa.total = 1200000;
    samsa.discount = 120000;

    order.lines = {plov, tea, kebab, samsa};
    order.discountPercent = 5;
    order.promoSavings = 800000;
    // The four line totals give 4500000 + 0 + 4200000 + 1200000 = 9900000; the full subtotal adds
    // back the gift's 800000, making 10700000.
    order.fullSubtotal = 9900000 + 800000;
    // The samsa's 120000 plus the order's 5 %, which is counted only on the lines without a
    // discount or promotion of their own: 4500000 + 4200000 = 8700000, and 5 % of that is 435000.
    order.discount = 120000 + 435000;
    // Comes to 9900000 - 555000 = 9345000. The menu's 10 % service charge is not included.
    order.total = 9900000 - order.discount;
    order.appliedPromotions = {{QStringLiteral("Чай в подарок"), 800000}};
    return order;
}

} // namespace tovu::test
