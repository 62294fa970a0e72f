// From the office to the till: a product saved, repriced and removed through the office resource
// reaches the offline store's menu at its next sync against the in-process stand-in.

#include "offline/offline_fixture.h"

#include "api.h"
#include "office_resource.h"
#include "standin_server.h"

using namespace tovu;
using namespace tovu::test;
using boost::json::object;

namespace {

const QString Loc = QStringLiteral("loc-1");
const QString Manager = QStringLiteral("u-head");

class OfficeToTill : public OfflineFixture
{
protected:
    void SetUp() override
    {
        OfflineFixture::SetUp();
        ASSERT_NE(server.listen(), 0);
        setApiBase(server.baseUrl());
        // The clock and the sync setting belong to the instance, so they are set after the reset
        // and before `start()`.
        OfflineStore::resetInstanceForTests();
        store().setClock([this] { return clock; });
        // Without automatic syncs the till's menu moves only when `tillProduct` asks for it.
        store().setAutomaticSync(false);
        await(store().start(Loc));
    }

    // Syncs first, then searches the menu by id; null means no menu or no such product. The
    // pointer leads into the store's own menu, so look the product up again after each change
    // instead of keeping it across a sync.
    const MenuProduct *tillProduct(const QString &id)
    {
        await(store().sync());
        if (!store().menu())
            return nullptr;
        for (const MenuProduct &p : store().menu()->products)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    standin::StandinServer server;
};

} // namespace

TEST_F(OfficeToTill, AProductSavedInTheOfficeIsOnTheTillAfterItsNextSync)
{
    const OfficeResource products(TovuApi(Loc), OfficeResource::rowsOf("products"));

    // No id is given: the server assigns one, and it is read from the answer.
    const object fields = obj(R"({"name":{"ru":"Халва","en":"Halva"},"categoryId":"cat-bakery",
                                  "basePrice":1250000})");
    const object saved = await(products.save(fields, Manager));
    const QString id = json::requiredString(saved, "id");
    const MenuProduct *onTill = tillProduct(id);
    ASSERT_TRUE(onTill);
    EXPECT_EQ(onTill->label(QStringLiteral("en")), QStringLiteral("Halva"));
    EXPECT_EQ(onTill->categoryId, QStringLiteral("cat-bakery"));
    EXPECT_EQ(onTill->basePrice, 1250000);

    // With an id the save changes the existing product, and only the price is sent.
    const object repriced{{"id", json::jstr(id)}, {"basePrice", 1300000}};
    await(products.save(repriced, Manager));
    onTill = tillProduct(id);
    ASSERT_TRUE(onTill);
    EXPECT_EQ(onTill->basePrice, 1300000);

    await(products.remove(id, Manager));
    EXPECT_FALSE(tillProduct(id));
    // A missing menu would also make the lookup above return null; finding another product rules
    // that out.
    EXPECT_TRUE(tillProduct(QStringLiteral("p-tea"))); // the rest of the menu stays
}
