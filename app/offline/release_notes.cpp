/*
 * Keeps the program's release notes as a fixed table in ten languages and turns them into inbox
 * messages. releaseNoteMessages makes a message for a note once the installed version has reached
 * it, leaving title and body empty; localizeMessage later finds the note again by the version
 * stored under "whatsNew" and fills in the texts for one reader. The version string is therefore
 * the link between the two steps. No state is kept here besides the table: the caller passes in
 * the installed version and the ids already read.
 */
#include "release_notes.h"

#include "api_json.h"

namespace tovu {

const QList<ReleaseNote> &releaseNotes()
{
    // Built on the first call and kept until the program ends, so the pointers textIn returns into
    // it stay valid. Titles and bodies are read as UTF-8, while version, date and language are
    // treated as plain Latin-1. Give a new note an "en" text, because localizeMessage falls back
    // to it.
    static const QList<ReleaseNote> notes{
        {"1.0.23",
         "2026-11-06",
         {
             {"ru",
              "Версия 1.0.23: что нового",
              "Расходные накладные: накладную можно изменить после отгрузки, остатки "
              "пересчитываются сами.\nПечать накладных: A4 или чековый принтер.\nТелефоны: "
              "панель навигации Android больше не закрывает кнопки."},
             {"uz",
              "1.0.23 versiya: nima yangi",
              "Sotuv yuk xatlari: yuk xatini jo'natilgandan keyin tahrirlash mumkin, qoldiqlar "
              "o'zi qayta hisoblanadi.\nYuk xatlarini chop etish: A4 yoki chek printeri.\n"
              "Telefonlar: Android navigatsiya paneli endi tugmalarni yopmaydi."},
             {"en",
              "Version 1.0.23: what's new",
              "Sales invoices: edit an invoice after shipping, stock recalculates itself.\n"
              "Invoice printing: A4 or receipt printer.\nPhones: the Android navigation bar no "
              "longer covers the buttons."},
             {"es",
              "Versión 1.0.23: novedades",
              "Facturas de venta: edita una factura después del envío, el stock se recalcula "
              "solo.\nImpresión de facturas: A4 o impresora de tickets.\nTeléfonos: la barra de "
              "navegación de Android ya no tapa los botones."},
             {"pt",
              "Versão 1.0.23: novidades",
              "Faturas de venda: edite uma fatura depois do envio, o estoque se recalcula "
              "sozinho.\nImpressão de faturas: A4 ou impressora de recibos.\nTelefones: a barra "
              "de navegação do Android não cobre mais os botões."},
             {"tr",
              "Sürüm 1.0.23: yenilikler",
              "Satış faturaları: sevkiyattan sonra faturayı düzenleyin, stok kendiliğinden "
              "yeniden hesaplanır.\nFatura yazdırma: A4 veya fiş yazıcısı.\nTelefonlar: Android "
              "gezinme çubuğu artık düğmeleri kapatmıyor."},
             {"ar",
              "الإصدار 1.0.23: ما الجديد",
              "فواتير البيع: عدّل الفاتورة بعد الشحن، ويُعاد حساب المخزون تلقائيًا.\nطباعة "
              "الفواتير: A4 أو طابعة الإيصالات.\nالهواتف: لم يعد شريط التنقل في Android يغطي "
              "الأزرار."},
             {"id",
              "Versi 1.0.23: yang baru",
              "Faktur penjualan: ubah faktur setelah pengiriman, stok dihitung ulang "
              "sendiri.\nCetak faktur: A4 atau printer struk.\nPonsel: bilah navigasi Android "
              "tidak lagi menutupi tombol."},
             {"vi",
              "Phiên bản 1.0.23: có gì mới",
              "Hóa đơn bán hàng: sửa hóa đơn sau khi giao hàng, tồn kho tự tính lại.\nIn hóa "
              "đơn: A4 hoặc máy in hóa đơn.\nĐiện thoại: thanh điều hướng Android không còn che "
              "các nút."},
             {"fr",
              "Version 1.0.23 : nouveautés",
              "Factures de vente : modifiez une facture après l'expédition, le stock se "
              "recalcule tout seul.\nImpression des factures : A4 ou imprimante de tickets.\n"
              "Téléphones : la barre de navigation Android ne couvre plus les boutons."},
         }},
    };
    return notes;
}

namespace {

// The first three numbers of a version; a missing or unreadable one counts as 0.
std::array<qint64, 3> versionParts(QStringView version)
{
    // Cuts off a build suffix, so "1.0.23+45" is read as "1.0.23"; without a plus sign the whole
    // text is kept.
    const QStringView plain
        = version.left(version.indexOf(u'+') < 0 ? version.size() : version.indexOf(u'+'));
    std::array<qint64, 3> parts{0, 0, 0};
    qsizetype place = 0;
    for (QStringView piece : plain.split(u'.')) {
        if (place >= 3)
            break;
        bool ok = false;
        const qint64 n = piece.toLongLong(&ok);
        // An unreadable piece still takes up its place, so "1.x.5" becomes 1, 0, 5 and not 1, 5,
        // 0.
        parts[size_t(place++)] = ok ? n : 0;
    }
    return parts;
}

// Returns a pointer into the note's own list, or null when the note has no text in that language.
const ReleaseNoteText *textIn(const ReleaseNote &note, QStringView language)
{
    for (const ReleaseNoteText &t : note.texts)
        if (language == QLatin1String(t.language))
            return &t;
    return nullptr;
}

} // namespace

bool versionNotNewer(QStringView a, QStringView b)
{
    const auto x = versionParts(a);
    const auto y = versionParts(b);
    // The first place that differs decides. 1.0.9 against 1.0.23 compares 9 with 23 as numbers and
    // gives true; comparing the texts would order them the other way.
    for (size_t i = 0; i < 3; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    // Equal versions count as not newer, which lets a note appear in the very version it
    // describes.
    return true;
}

boost::json::array releaseNoteMessages(const QSet<QString> &seen,
                                       const std::optional<QString> &installed)
{
    boost::json::array out;
    if (!installed)
        return out;
    for (const ReleaseNote &note : releaseNotes()) {
        const QString version = QString::fromLatin1(note.version);
        if (!versionNotNewer(version, *installed))
            continue;
        // The id depends on the version alone, so rebuilding the list gives the same id and `seen`
        // still matches. Changing the prefix would turn notes already read into unread ones.
        const QString id = QStringLiteral("whatsnew-") + version;
        // Title and body stay empty until localizeMessage fills them. The time is the note's date
        // with a fixed hour in UTC, such as 2026-11-06T09:00:00.000Z.
        out.push_back(boost::json::object{
            {"id", json::jstr(id)},
            {"whatsNew", note.version},
            {"title", ""},
            {"body", ""},
            {"important", false},
            {"kind", "system"},
            {"allLocations", false},
            {"authorName", nullptr},
            {"createdAt", std::string(note.date) + "T09:00:00.000Z"},
            {"read", seen.contains(id)},
        });
    }
    return out;
}

boost::json::object localizeMessage(const boost::json::object &message, QStringView language)
{
    const auto it = message.find("whatsNew");
    // Messages without a text under "whatsNew" are not release notes and pass through unchanged.
    if (it == message.end() || !it->value().is_string())
        return message;
    const QString version = json::qstr(it->value().as_string());
    for (const ReleaseNote &note : releaseNotes()) {
        if (version != QLatin1String(note.version))
            continue;
        const ReleaseNoteText *t = textIn(note, language);
        if (!t)
            t = textIn(note, u"en");
        if (!t)
            return message;
        // The texts go into a copy, so the caller's message stays free of any language and can be
        // localized again for another reader.
        boost::json::object shown = message;
        shown["title"] = json::jstr(QString::fromUtf8(t->title));
        shown["body"] = json::jstr(QString::fromUtf8(t->body));
        return shown;
    }
    // A version that has no note in the table leaves the message as it came, with whatever title
    // and body it carries.
    return message;
}

} // namespace tovu
