// The menu feed: any answer body is read into a menu or refused with a format or type error.

#include "api_json.h"
#include "api_menu.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        const boost::json::value feed = tovu::json::parse(tovu::fuzz::text(data, size));
        const tovu::Menu menu = tovu::Menu::fromJson(tovu::json::asObject(feed, "menu"));
        (void)menu;
    } catch (const tovu::JsonFormatError &) {
    } catch (const tovu::JsonTypeError &) {
    }
    return 0;
}
