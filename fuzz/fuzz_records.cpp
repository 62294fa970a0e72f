// The records that cross to the customer display and the pickup board: each is read or refused
// with a format or type error, and a snapshot read is written and read back unchanged.

#include "api_json.h"
#include "customer_display.h"
#include "customer_display_model.h"
#include "fuzz_support.h"
#include "pickup_board_info.h"

namespace {

template<typename Read>
void tryRead(Read read)
{
    try {
        read();
    } catch (const tovu::JsonFormatError &) {
    } catch (const tovu::JsonTypeError &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace tovu;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    tryRead([&] {
        const CustomerDisplaySnapshot snapshot = CustomerDisplaySnapshot::fromText(text);
        if (CustomerDisplaySnapshot::fromText(snapshot.toText()) != snapshot)
            fuzz::broken();
    });
    tryRead([&] { (void)CustomerDisplayLook::fromText(text); });
    tryRead([&] {
        const boost::json::value v = json::parse(fuzz::text(data, size));
        (void)CustomerDisplaySettings::fromJson(v);
        const boost::json::object *o = v.if_object();
        (void)BoardSettings::fromJson(o);
        (void)BoardInfo::fromJson(o);
    });
    return 0;
}
