// A plain office list over its office resource against the in-process stand-in: the page's state
// loads the kind, deletes a row by its id and shows the server's refusal of a second delete.

#include "api/office_api_test_support.h"

#include "office_list_page.h"

#include <QSignalSpy>

using namespace tovu;
using namespace tovu::test;

namespace {

class OfficeListResource : public ApiFixture
{
};

} // namespace

TEST_F(OfficeListResource, LoadsAndRemovesThroughTheKindsRows)
{
    OfficeListDeclaration d;
    d.noConnectionText = qs("Нет связи");
    loadAndRemoveThrough(
        d, OfficeResource(TovuApi(qs("loc-1")), OfficeResource::rowsOf("suppliers")), U);
    OfficeListState state(d);
    state.setConfirm([](const boost::json::object &) -> QCoro::Task<bool> { co_return true; });
    QSignalSpy failed(&state, &OfficeListState::failed);

    await(state.reload());
    ASSERT_EQ(state.phase(), OfficeListState::Phase::Loaded);
    const qsizetype before = state.rows().size();
    ASSERT_GT(before, 0);
    const boost::json::object first = state.rows().first();

    await(state.remove(first));
    EXPECT_EQ(state.rows().size(), before - 1);
    EXPECT_EQ(failed.count(), 0);

    await(state.remove(first));
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), qs("Запись не найдена"));
}
