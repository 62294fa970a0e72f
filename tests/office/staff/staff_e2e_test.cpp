// The staff screens through the real root view against the in-process stand-in: the manager's
// PIN, the office home's Staff tile, a search, a member's new phone, a new administrator with a
// password; the Positions tile, a new position, and a refused delete of a position in use. No log
// line of the whole run holds a PIN or a password.

#include "screen_checks.h"
#include "startup/startup_fixture.h"

#include "i18n/cabinet_l10n.h"
#include "kit_chrome.h"
#include "kit_widgets.h"
#include "office_form.h"
#include "office_list_page.h"
#include "office_list_view.h"
#include "positions_screen.h"
#include "staff_form.h"
#include "staff_screen.h"
#include "tovu_toast.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <mutex>

using namespace tovu;
using namespace tovu::test;
using namespace std::chrono_literals;
using boost::json::object;

namespace {

// Every message of every logging category while it lives.
class LogCapture
{
public:
    // Qt takes a plain function as its handler, with no object attached, so the state lives in
    // statics. Only one capture may live at a time: a second would keep record itself as the
    // previous handler, and record would then call itself without end.
    LogCapture() { previous() = qInstallMessageHandler(&LogCapture::record); }
    ~LogCapture() { qInstallMessageHandler(previous()); }
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    static QStringList lines()
    {
        std::lock_guard lock(mutex());
        return store();
    }

private:
    // The lock is released before the message is passed on: if the previous handler logged
    // something itself, it would come back here and block on a mutex that is not recursive. The
    // category is stored with the text, so it is searched too.
    static void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            std::lock_guard lock(mutex());
            store() << QString::fromLatin1(context.category ? context.category : "") + u' '
                           + message;
        }
        if (previous())
            previous()(type, context, message);
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Never emptied, so the lines outlive the capture object and add up over the process.
    static QStringList &store()
    {
        static QStringList lines;
        return lines;
    }
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
};

const QString NewPin = QStringLiteral("4826");
// The hyphen is why the pattern at the end escapes this value.
const QString Password = QStringLiteral("Parol-2026x");

// Adds lookups on top of the startup flow. They ask for the top screen on each call and hold no
// pointer, because screens come and go as the test moves on.
class StaffFlow : public StartupFlow
{
public:
    // Null while another screen, such as an open form, is on top; the waits below use that to tell
    // that a form has closed.
    StaffScreen *staff() const { return qobject_cast<StaffScreen *>(top()); }
    PositionsScreen *positions() const { return qobject_cast<PositionsScreen *>(top()); }
    // The member form and the position form are the same class, so the object name tells them
    // apart.
    OfficeFormPage *form(const char *name) const
    {
        auto *page = qobject_cast<OfficeFormPage *>(top());
        return page && page->objectName() == QLatin1String(name) ? page : nullptr;
    }

protected:
    // Empty when there is no host or no toast, so it can be polled before one appears.
    QString toast() const
    {
        ToastHost *host = ToastHost::of(top());
        return host && host->current() ? host->current()->message() : QString();
    }

    object *stored(const char *collection, const QString &name)
    {
        for (auto &v : server.state().at("office").at(collection).as_array())
            if (json::optionalString(v.as_object(), "name") == name)
                return &v.as_object();
        return nullptr;
    }

    // Calls the tile's action directly, without a mouse click. A failed assertion leaves only this
    // helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void openTile(const QString &label)
    {
        auto *home = qobject_cast<CabinetScreen *>(top());
        ASSERT_NE(home, nullptr);
        home->rebuild();
        const GroupTile *tile = nullptr;
        for (const TileGroup &g : home->shownGroups())
            for (const GroupTile &t : g.tiles)
                if (t.label == label)
                    tile = &t;
        ASSERT_NE(tile, nullptr) << label.toStdString();
        tile->onTap();
    }

    // Takes the lookup and not the screen, because the screen may not be there yet when the wait
    // begins. Loaded alone is not enough: work still running could change the rows under the next
    // step.
    template<typename S>
    void waitLoaded(S *(StaffFlow::*screen)() const)
    {
        ASSERT_TRUE(waitUntil(
            [&] {
                S *s = (this->*screen)();
                return s && s->list()->phase() == OfficeListState::Phase::Loaded
                       && !s->list()->working();
            },
            20s));
        settle();
    }

    // Looks at the rows on view, so a record hidden by the search gives -1, as does an unknown
    // name.
    int shownRow(OfficeListPage *page, const QString &name) const
    {
        OfficeListView *view = page->listView();
        for (int r = 0; r < view->rowCount(); ++r)
            if (view->cellText(r, 0) == name)
                return r;
        return -1;
    }

    // The row of the loaded records (shown or not).
    static int modelRow(OfficeListPage *page, const QString &name)
    {
        for (int r = 0; r < page->model()->rowCount(); ++r)
            if (json::optionalString(page->model()->record(r), "name") == name)
                return r;
        return -1;
    }

    // The row must exist and be in view, since this is a real click at a point 40 pixels right of
    // and 20 below its corner.
    void tapRow(OfficeListPage *page, int row)
    {
        QTest::mouseClick(page->listView(),
                          Qt::LeftButton,
                          {},
                          page->listView()->rowRect(row).topLeft() + QPoint(40, 20));
    }
};

} // namespace

// One long run on purpose: the log check at the end covers each step before it, from sign-in to
// the refused delete.
TEST_F(StaffFlow, AManagerEditsAndAddsStaffAndPositionsAndNoPinReachesTheLog)
{
    // Comes before the program starts, so the startup lines are captured as well.
    LogCapture log;
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_NO_FATAL_FAILURE(pairWithVenueCode());
    typePin(str("2222"));
    ASSERT_TRUE(waitUntil([this] { return landedAs(str("Aziz")); }, 20s))
        << pinStatus().toStdString();
    // Read while the home is on top; the same text has to be the tile's label and the title of the
    // page it opens.
    const QString staffTitle = cabinetL(top()).tileStaff;
    ASSERT_NO_FATAL_FAILURE(openTile(staffTitle));
    ASSERT_NO_FATAL_FAILURE(waitLoaded(&StaffFlow::staff));
    EXPECT_EQ(staff()->page()->findChild<OfficeAppBar *>()->title()->text(), staffTitle);

    // Search, then a member's new phone.
    OfficeSearchField *search = staff()->page()->searchField();
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, str("madina"));
    // The query is in lower case while the name has a capital, so the match has to ignore case.
    ASSERT_TRUE(waitUntil([&] { return staff()->page()->listView()->rowCount() == 1; }, 5s));
    tapRow(staff()->page(), 0);
    ASSERT_TRUE(waitUntil([&] { return form("staffForm") != nullptr; }, 10s));
    settle();
    auto *phone = form("staffForm")->findChild<QLineEdit *>(str("staffPhone"));
    // Typed keys are added to what the field holds, so the old number has to go first.
    phone->clear();
    QTest::keyClicks(phone, str("+998 93 700 00 07"));
    form("staffForm")->saveButton()->click();
    // The list coming back on top shows that the form closed, and its idle state that the work
    // after the save is over.
    ASSERT_TRUE(waitUntil([&] { return staff() != nullptr && !staff()->list()->working(); }, 20s));
    const object *madina = stored("staff", str("Madina Yusupova"));
    ASSERT_NE(madina, nullptr);
    EXPECT_EQ(json::optionalString(*madina, "phone"), str("+998 93 700 00 07"));
    EXPECT_EQ(json::optionalString(*madina, "pinCode"), str("3333")) << "the PIN is kept";
    // The stored record is right already; this waits for the loaded list to show the new number
    // too.
    ASSERT_TRUE(waitUntil(
        [&] {
            const int row = modelRow(staff()->page(), str("Madina Yusupova"));
            return row >= 0
                   && staff()->page()->model()->subline(row).contains(str("+998 93 700 00 07"));
        },
        10s));

    // A new member with an administrator-based position and a password.
    search = staff()->page()->searchField();
    // The old query would hide the new member, who must be among the shown rows later.
    search->clear();
    settle();
    staff()->page()->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form("staffForm") != nullptr; }, 10s));
    settle();
    OfficeFormPage *page = form("staffForm");
    QTest::keyClicks(page->findChild<QLineEdit *>(str("staffName")), str("Nodira Azimova"));
    QTest::keyClicks(page->findChild<QLineEdit *>(str("staffPhone")), str("+998 90 777 77 77"));
    QTest::keyClicks(page->findChild<QLineEdit *>(str("staffPin")), NewPin);
    auto *position = page->findChild<QComboBox *>(str("staffPosition"));
    const int manager = position->findData(str("pos-manager"));
    // A missing position gives -1, and the first entry is not accepted either.
    ASSERT_GT(manager, 0);
    position->setCurrentIndex(manager);
    // Setting the index in code does not emit activated, which Qt sends only for a user's choice,
    // so the test sends it.
    emit position->activated(manager);
    settle();
    // Looked up only after the choice of position has settled.
    auto *password = page->findChild<QLineEdit *>(str("staffPassword"));
    ASSERT_NE(password, nullptr);
    QTest::keyClicks(password, Password);
    // A click on a disabled button does nothing, so without this check the failure would show only
    // as a timeout below.
    ASSERT_TRUE(page->saveButton()->isButtonEnabled());
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return stored("staff", str("Nodira Azimova")) != nullptr; }, 20s));
    // Copied, as the pointer would lead into records that later requests may change.
    const object nodira = *stored("staff", str("Nodira Azimova"));
    EXPECT_EQ(json::optionalString(nodira, "positionId"), str("pos-manager"));
    EXPECT_EQ(json::optionalString(nodira, "pinCode"), NewPin);
    EXPECT_FALSE(nodira.contains("password")) << "no clear password in the records";
    // Password entries are kept apart from the staff records, under the member's id.
    const auto &hashes = server.state().at("staffPasswords").as_object();
    const auto entry = hashes.find(json::requiredString(nodira, "id").toStdString());
    ASSERT_NE(entry, hashes.end());
    const QByteArray salt
        = QByteArray::fromHex(json::requiredString(entry->value().as_object(), "salt").toLatin1());
    // The hash is SHA-256 over the raw salt bytes followed by the password in UTF-8. The salt is
    // stored as hex and must be decoded first, or the sums differ.
    EXPECT_EQ(json::requiredString(entry->value().as_object(), "hash"),
              QString::fromLatin1(QCryptographicHash::hash(QByteArray(salt + Password.toUtf8()),
                                                           QCryptographicHash::Sha256)
                                      .toHex()));
    ASSERT_TRUE(waitUntil(
        [&] { return staff() && shownRow(staff()->page(), str("Nodira Azimova")) >= 0; }, 20s));

    // Positions: a new one is listed; one in use cannot be deleted.
    root->navigator()->pop();
    ASSERT_TRUE(waitUntil([&] { return landedAs(str("Aziz")); }, 10s));
    ASSERT_NO_FATAL_FAILURE(openTile(cabinetL(top()).tileAccessRoles));
    ASSERT_NO_FATAL_FAILURE(waitLoaded(&StaffFlow::positions));
    // The base for both later counts: one more after the new position, and still one more after
    // the refused delete.
    const qsizetype before = positions()->list()->rows().size();
    positions()->page()->createButton()->click();
    ASSERT_TRUE(waitUntil([&] { return form("positionForm") != nullptr; }, 10s));
    settle();
    page = form("positionForm");
    // The name is inserted directly because it is Cyrillic, while keyClicks sends Latin-1
    // characters.
    page->findChild<QLineEdit *>(str("positionName"))->insert(str("Бариста"));
    page->findChild<OfficeFilterChip *>(str("positionAccess-till"))->click();
    page->findChild<QCheckBox *>(str("permission-order.pay"))->click();
    page->saveButton()->click();
    ASSERT_TRUE(waitUntil(
        [&] {
            return positions() && !positions()->list()->working()
                   && positions()->list()->rows().size() == before + 1;
        },
        20s));
    settle();
    EXPECT_GE(shownRow(positions()->page(), str("Бариста")), 0);
    const object *barista = stored("positions", str("Бариста"));
    ASSERT_NE(barista, nullptr);
    // Comparing the serialized lists shows that the one chosen entry is there and nothing else was
    // added.
    EXPECT_EQ(json::serialize(barista->at("accessTypes")), R"(["till"])");
    EXPECT_EQ(json::serialize(barista->at("permissions")), R"(["order.pay"])");

    tapRow(positions()->page(), shownRow(positions()->page(), str("Кассир")));
    ASSERT_TRUE(waitUntil([&] { return form("positionForm") != nullptr; }, 10s));
    settle();
    form("positionForm")->deleteButton()->click();
    // Delete first opens a confirmation; nothing is refused until its OK button is clicked below.
    ASSERT_TRUE(waitUntil([&] { return root->navigator()->topModal() != nullptr; }, 10s));
    settle();
    root->navigator()->topModal()->findChild<QAbstractButton *>(str("tovuConfirmOk"))->click();
    // The refusal reaches the user as a toast with the reason, while the row and the stored
    // position stay.
    ASSERT_TRUE(waitUntil([&] { return toast() == str("Должность назначена сотрудникам"); }, 20s))
        << toast().toStdString();
    EXPECT_EQ(positions()->list()->rows().size(), before + 1);
    EXPECT_NE(stored("positions", str("Кассир")), nullptr);

    // Not one log line of the run holds a PIN typed or stored, or the password.
    const QRegularExpression secrets(QStringLiteral("\\b(2222|3333|%1)\\b|%2")
                                         .arg(NewPin, QRegularExpression::escape(Password)));
    // The PINs are matched as whole words, so the same digits inside a longer number do not count,
    // while the password is found anywhere in a line.
    for (const QString &line : LogCapture::lines())
        EXPECT_FALSE(secrets.match(line).hasMatch()) << line.toStdString();
}
