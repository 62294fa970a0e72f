// The JSON layer: any bytes are read or refused with a format error, and what is read is written
// and read back to the very same text (member order, exact integers, correctly rounded decimals).

#include "api_json.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    boost::json::value value;
    try {
        value = tovu::json::parse(tovu::fuzz::text(data, size));
    } catch (const tovu::JsonFormatError &) {
        return 0;
    }
    const std::string written = tovu::json::serialize(value);
    boost::json::value again;
    try {
        again = tovu::json::parse(written);
    } catch (const tovu::JsonFormatError &) {
        tovu::fuzz::broken(); // what the system writes it must be able to read
    }
    if (tovu::json::serialize(again) != written)
        tovu::fuzz::broken();
    return 0;
}
