// Every create the screens offer, against the stand-in behind a proxy that
// loses the answer to one write after the backend stored it. Read back at
// once, the create is a success. Unreadable too: pressed again, or dismissed,
// opened anew and pressed before anything read the record, exactly one record
// is stored and the lists show it once. A second create with the same content
// after the first was settled is a second record. An edit made between the
// presses is stored, or the form says it was not.
#include "app/data/repositories/device_ids.h"
#include "app/features/admin/admin_providers.h"
#include "app/features/admin/invite_codes_screen.h"
#include "app/features/admin/parent_code_section.h"
#include "app/features/announcements/announcement_providers.h"
#include "app/features/announcements/create_announcement_screen.h"
#include "app/features/billing/billing_providers.h"
#include "app/features/billing/fee_template_tile.h"
#include "app/features/billing/invoice_detail_parts.h"
#include "app/features/calendar/calendar_day_tiles.h"
#include "app/features/calendar/calendar_screen.h"
#include "app/features/children/add_child_screen.h"
#include "app/features/children/child_profile_screen.h"
#include "app/features/children/children_providers.h"
#include "app/features/children/link_to_family_sheet.h"
#include "app/features/classes/classes_providers.h"
#include "app/features/daily_log/supply_request_sheet.h"
#include "app/features/families/families_providers.h"
#include "app/features/incidents/incident_providers.h"
#include "app/features/messages/message_providers.h"
#include "app/l10n/locale_notifier.h"
#include "platform/core/stored_with_earlier_values.h"
#include "platform/ui/chip_button.h"
#include "platform/ui/choice_chips.h"
#include "platform/ui/modal_sheet.h"
#include "platform/ui/multi_select_chips.h"
#include "tests/app/features/families/family_fixture.h"
#include "tests/reliability/fault_proxy.h"
#include "tests/support/shortcut_marks.h"

#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTabBar>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

using namespace zumbel;
using namespace zumbel::test;
using reliability::FaultProxy;

namespace {

// Made before the application, whose requests all go through it.
struct ProxySlot {
    FaultProxy proxy{quint16(QUrl(backend().apiUrl).port())};
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(proxy.port())); }
};

struct ResentFixture : ProxySlot, FamilyFixture {
    explicit ResentFixture(const QString &role) : FamilyFixture(PatientRequests{}, role, false, {}, url()) { }

    // The next write of method on table reaches the backend and its answer is
    // lost. The connection stays down until that request has failed, so the
    // network layer's own second send fails too and the screen sees the
    // failure. Reads of the held tables answer a server error from then
    // until the next write to one of them (the form pressed again): the
    // record can be neither read back nor shown meanwhile. The application
    // waits as long as the backend takes (PatientRequests), so the write
    // fails only once its answer was cut.
    void loseNextAnswer(const QByteArray &method, const QString &table, const QStringList &held = {})
    {
        cut = false;
        lost = false;
        holding = held;
        proxy.setKiller([this] {
            // Failed already: no second send is coming.
            proxy.setDown(!lost);
            cut = true;
        });
        transport->failed = [this, method, table](const platform::backend::HttpRequest &request) {
            if (RewritingTransport::isTable(request, method, table)) {
                proxy.setDown(false);
                lost = true;
            }
        };
        transport->rewrite = [this](const platform::backend::HttpRequest &request,
                                    platform::backend::HttpResponse &response) { holdLateRead(request, response); };
        transport->answer = [this, method, table, armed = false](const platform::backend::HttpRequest &request) mutable
            -> std::optional<platform::backend::HttpResponse> {
            if (!armed && RewritingTransport::isTable(request, method, table)) {
                armed = true;
                proxy.arm(FaultProxy::OneShot::KillAfterApply);
                return std::nullopt;
            }
            if (!cut || !isHeld(request))
                return std::nullopt;
            if (request.method == "GET")
                return heldRead;
            if (lost && !keepHolding)
                holding.clear();
            return std::nullopt;
        };
    }
    void releaseReads() { holding.clear(); }
    bool isHeld(const platform::backend::HttpRequest &request) const
    {
        return std::any_of(holding.cbegin(), holding.cend(),
                           [&](const QString &table) { return request.url.path().endsWith("/rest/v1/" + table); });
    }
    // A read sent before the cut and answered after it would show the
    // record: it is held too.
    bool holdLateRead(const platform::backend::HttpRequest &request, platform::backend::HttpResponse &response) const
    {
        if (!cut || request.method != "GET" || !isHeld(request))
            return false;
        response = heldRead;
        return true;
    }
    // The next write of method on table reaches the backend, and something
    // on the way answers it with page instead of the backend's answer. Reads
    // of the held tables get that page too until the next write to one of
    // them (the form pressed again).
    void answerNextWithPage(const QByteArray &method, const QString &table, const platform::backend::HttpResponse &page,
                            const QStringList &held)
    {
        cut = false;
        lost = false;
        holding = held;
        heldRead = page;
        transport->failed = {};
        transport->rewrite = [this, method, table, page,
                              armed = false](const platform::backend::HttpRequest &request,
                                             platform::backend::HttpResponse &response) mutable {
            if (holdLateRead(request, response) || armed || !RewritingTransport::isTable(request, method, table))
                return;
            armed = true;
            response = page;
            cut = true;
            lost = true;
        };
        transport->answer =
            [this](const platform::backend::HttpRequest &request) -> std::optional<platform::backend::HttpResponse> {
            if (!cut || !isHeld(request))
                return std::nullopt;
            if (request.method == "GET")
                return heldRead;
            holding.clear();
            return std::nullopt;
        };
    }
    // The next write of method on table meets a gateway that answers 504 at
    // once; the write reaches the backend only at proxy.releaseLate().
    void answerNextLate(const QByteArray &method, const QString &table)
    {
        transport->failed = {};
        transport->answer = [this, method, table, armed = false](const platform::backend::HttpRequest &request) mutable
            -> std::optional<platform::backend::HttpResponse> {
            if (!armed && RewritingTransport::isTable(request, method, table)) {
                armed = true;
                proxy.arm(FaultProxy::OneShot::Late);
            }
            return std::nullopt;
        };
    }
    bool settled()
    {
        return waitUntil([&] { return transport->inFlight() == 0; });
    }
    // The form's button, in the sheet on top or on the page; none once the form is gone.
    QWidget *button(const QString &name) const
    {
        if (QWidget *inSheet = inModal(name))
            return inSheet;
        QWidget *onPage = find(name);
        return onPage && onPage->isVisibleTo(&window) ? onPage : nullptr;
    }
    void typeInto(const QString &name, const QString &text)
    {
        QWidget *widget = inModal(name) ? inModal(name) : find(name);
        ASSERT_NE(widget, nullptr) << name.toStdString();
        widget->setFocus();
        if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            line->clear();
            QTest::keyClicks(line, text);
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            plain->clear();
            QTest::keyClicks(plain, text);
        }
    }
    int shownWithPrefix(const QString &prefix) const
    {
        int count = 0;
        for (QWidget *widget : window.findChildren<QWidget *>(QRegularExpression(u'^' + prefix)))
            count += widget->isVisibleTo(&window) ? 1 : 0;
        return count;
    }
    template<typename P, typename Match>
    int listed(const P &provider, Match match)
    {
        const auto value = scope.container().read(provider);
        if (!value.hasValue() || value.isLoading())
            return -1;
        return static_cast<int>(std::count_if(value.value().cbegin(), value.value().cend(), match));
    }
    void keepLoaded(const auto &provider)
    {
        shownElsewhere.push_back(scope.container().listen(provider, [](auto *, const auto &) {}));
    }

    bool cut = false;
    bool lost = false;
    QStringList holding;
    // The answer to a read of a held table.
    platform::backend::HttpResponse heldRead = RewritingTransport::jsonResponse(503, R"({"message":"held"})");
    // The next press cannot read the record back either.
    bool keepHolding = false;
    QString row; // the row the form works on, made in setUp
    std::vector<platform::state::ProviderSubscription> shownElsewhere;
};

// One create: the rows it needs, how to reach its form filled in, its button,
// the write whose answer is lost, how to leave the form, how many records are
// stored and how many times the lists show it.
struct CreateCase {
    const char *name;
    const char *role;
    std::function<void(ResentFixture &)> setUp;
    std::function<void(ResentFixture &)> open;
    QString button;
    QByteArray method;
    QString table;
    std::function<void(ResentFixture &)> leave;
    std::function<int(ResentFixture &)> stored;
    std::function<int(ResentFixture &)> shown;
    // Unreachable, the write is queued and the form closes as saved: there
    // is nothing to press again, and a form opened anew is a new record.
    bool queuedWhenUnreachable = false;
    // The lists read again after the failure, the form dismissed or not.
    bool reloadsAfterFailure = false;
    // The tables whose reads would show the record (none: the create keeps an
    // id of its own outside the repositories' unsettled creates).
    QStringList held = {table};
    // The lost write is an insert read back at once when the backend can be
    // reached: the form closes as a success.
    bool readBack = true;
};

int count(const QString &pathAndQuery)
{
    return static_cast<int>(serviceSelect(pathAndQuery).size());
}

QString encoded(QString text)
{
    return text.replace(u' ', QStringLiteral("%20"));
}

std::string compactJson(const QJsonObject &row)
{
    return QJsonDocument(row).toJson(QJsonDocument::Compact).toStdString();
}

void escape(ResentFixture &f)
{
    ASSERT_NE(f.top(), nullptr);
    QTest::keyClick(f.top(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
}

void back(ResentFixture &f)
{
    f.router->pop();
}

void openSheet(ResentFixture &f, const QString &location, const QString &screen, const QString &add,
               const QString &field)
{
    if (f.router->location() != location)
        f.open(location, screen);
    ASSERT_TRUE(waitUntil([&] { return f.button(add) != nullptr; })) << add.toStdString();
    f.click(add);
    ASSERT_TRUE(f.waitForModal(field));
}

// A new thread without a child: the thread, the sender taking part and the
// first message. The list shows it once when it holds them once. withChild:
// about a child with a guardian, who takes part too.
CreateCase threadCase(const char *name, const QString &table, bool withChild = false)
{
    CreateCase c{
        name,
        "admin",
        [withChild](ResentFixture &f) {
            f.keepLoaded(messageThreadsProvider);
            if (!withChild)
                return;
            f.row = f.child(std::nullopt, "Ava");
            const TestUser parent = signUpUser("parent");
            grantRole(parent, f.school.schoolId, "parent");
            serviceInsert("child_guardian_links", {{"child_id", f.row}, {"user_id", parent.id}});
        },
        [withChild](ResentFixture &f) {
            openSheet(f, "/messages", "messagesScreen", "newMessageButton", "newThreadSubject");
            f.typeInto("newThreadSubject", "Outing");
            f.typeInto("newThreadMessage", "Bring hats");
            if (!withChild)
                return;
            ASSERT_TRUE(waitUntil([&] { return f.scope.container().read(visibleChildrenProvider).hasValue(); }));
            f.clickInModal("newThreadChildBox");
            const QString row = "childPickerRow_" + f.row;
            ASSERT_TRUE(waitUntil([&] { return f.inModal(row) != nullptr; }));
            f.clickInModal(row);
            ASSERT_TRUE(waitUntil([&] {
                auto *chosen = f.inModal<QLabel>("newThreadChildText");
                return chosen && chosen->text() == "Ava Test";
            }));
        },
        "newThreadSend",
        "POST",
        table,
        escape,
        [](ResentFixture &f) {
            return count("message_threads?school_id=eq." + f.school.schoolId + "&subject=eq.Outing");
        },
        [](ResentFixture &f) {
            for (const QJsonValue &thread :
                 serviceSelect("message_threads?school_id=eq." + f.school.schoolId + "&subject=eq.Outing")) {
                const QString id = thread["id"].toString();
                if (count("messages?thread_id=eq." + id) != 1 ||
                    count("message_thread_participants?thread_id=eq." + id) != 1)
                    return -1;
            }
            return f.listed(messageThreadsProvider, [](const MessageThread &t) { return t.subject() == "Outing"; });
        }};
    c.held = {"message_threads", "messages", "message_thread_participants"};
    return c;
}

CreateCase classCase(const char *name, const QString &table)
{
    CreateCase c{name,
                 "admin",
                 [](ResentFixture &) {},
                 [](ResentFixture &f) {
                     openSheet(f, "/admin/classes", "manageClassesScreen", "manageClassesAdd", "classFormName");
                     f.typeInto("classFormName", "Owls");
                 },
                 "classFormSave",
                 "POST",
                 table,
                 escape,
                 [](ResentFixture &f) { return count("classes?school_id=eq." + f.school.schoolId + "&name=eq.Owls"); },
                 [](ResentFixture &f) {
                     const QJsonArray rows = serviceSelect("classes?school_id=eq." + f.school.schoolId +
                                                           "&name=eq.Owls");
                     int tiles = 0;
                     for (const QJsonValue &row : rows)
                         tiles += f.shownWithPrefix("classTile_" + row["id"].toString() + '$');
                     return tiles;
                 }};
    c.held = {"classes", "class_daily_log_config"};
    c.readBack = table == "classes";
    return c;
}

// "Create & link" in the sheet that links a child to a family.
CreateCase linkCase(const char *name, const QByteArray &method, const QString &table)
{
    CreateCase c{name, "admin",
                 [](ResentFixture &f) {
                     f.row = f.child(std::nullopt, "Noah");
                     f.keepLoaded(families::familiesProvider);
                 },
                 [](ResentFixture &f) {
                     auto opening = [](ResentFixture *self) -> QCoro::Task<void> {
                         auto sheet = LinkToFamilySheet::open(&self->scope.container(), self->app->host(), self->row,
                                                              "Noah Test");
                         co_await std::move(sheet);
                     };
                     opening(&f);
                     ASSERT_TRUE(f.waitForModal("linkToFamilySheet"));
                     f.clickInModal("linkFamilyToNew");
                     f.inModal<QLineEdit>("linkFamilyName")->setText("Dube Family");
                 },
                 "linkFamilyCreate", method, table,
                 [](ResentFixture &f) {
                     f.clickInModal("linkFamilySkip");
                     ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
                 },
                 [](ResentFixture &f) { return count("families?school_id=eq." + f.school.schoolId); },
                 // Listed once, with the child in it.
                 [](ResentFixture &f) {
                     const QJsonArray families = serviceSelect("families?school_id=eq." + f.school.schoolId);
                     const QString linked = FamilyFixture::childRow(f.row).value("family_id").toString();
                     if (families.size() != 1 || families.at(0)["id"].toString() != linked)
                         return -1;
                     return f.listed(families::familiesProvider,
                                     [](const Family &family) { return family.displayName() == "Dube Family"; });
                 }};
    c.held = {"families"};
    c.readBack = method == "POST";
    return c;
}

// Kept out of the repositories' unsettled creates: queued when unreachable,
// or under an id its form keeps.
CreateCase ownId(CreateCase c)
{
    c.held = {};
    c.readBack = false;
    return c;
}

CreateCase reloading(CreateCase c)
{
    c.reloadsAfterFailure = true;
    return c;
}

// A school-wide announcement; withPhoto: with a photo picked.
CreateCase announcementCase(const char *name, bool withPhoto = false)
{
    return {name,
            "admin",
            [](ResentFixture &) {},
            [withPhoto](ResentFixture &f) {
                if (f.router->location() != "/announcements")
                    f.open("/announcements", "announcementsScreen");
                ASSERT_TRUE(waitUntil([&] { return f.button("newAnnouncementButton") != nullptr; }));
                f.click("newAnnouncementButton");
                ASSERT_TRUE(waitUntil([&] { return f.button("announcementTitleField") != nullptr; }));
                f.typeInto("announcementTitleField", "Picnic");
                f.typeInto("announcementMessageField", "Friday at ten");
                if (!withPhoto)
                    return;
                static QTemporaryDir dir;
                QImage image(16, 12, QImage::Format_RGB32);
                image.fill(Qt::darkGreen);
                ASSERT_TRUE(image.save(dir.filePath("picnic.jpg")));
                auto *screen = f.get<CreateAnnouncementScreen>("createAnnouncementScreen");
                screen->addPhotos({dir.filePath("picnic.jpg")});
                ASSERT_TRUE(waitUntil([&] { return screen->pickedPhotos().size() == 1; }));
            },
            "sendAnnouncementButton",
            "POST",
            "announcements",
            back,
            [](ResentFixture &f) { return count("announcements?school_id=eq." + f.school.schoolId); },
            [](ResentFixture &f) {
                return f.listed(announcementsNotifierProvider,
                                [](const Announcement &a) { return a.title() == "Picnic"; });
            }};
}

// A child added from its page, pressed by button (the form's own, or the
// title bar's Save).
CreateCase childCase(const char *name, const QString &button)
{
    return {
        name,
        "admin",
        [](ResentFixture &f) { f.keepLoaded(schoolChildrenProvider(f.school.schoolId)); },
        [](ResentFixture &f) {
            if (f.top())
                escape(f);
            f.router->go("/home");
            f.router->push("/add-child?classId=" + f.school.classId);
            AddChildScreen *screen = nullptr;
            ASSERT_TRUE(
                waitUntil([&] { return (screen = f.find<AddChildScreen>("addChildScreen")) && screen->isVisible(); }));
            f.typeInto("addChildFirstName", "Zinzi");
            f.typeInto("addChildLastName", "Mokoena");
            SchoolScreenFixture::choose(f.get<QComboBox>("addChildGender"), "Female");
            screen->pickDob();
            f.pickDate(QDate::currentDate().addYears(-3));
            ASSERT_TRUE(waitUntil([&] { return screen->dateOfBirth().has_value(); }));
        },
        button,
        "POST",
        "children",
        back,
        [](ResentFixture &f) { return count("children?school_id=eq." + f.school.schoolId + "&first_name=eq.Zinzi"); },
        [](ResentFixture &f) {
            return f.listed(schoolChildrenProvider(f.school.schoolId),
                            [](const Child &c) { return c.firstName() == "Zinzi"; });
        }};
}

std::vector<CreateCase> createCases()
{
    return {
        threadCase("thread, the thread's answer lost", "message_threads"),
        reloading(threadCase("thread, the first message's answer lost", "messages")),
        {"message", "admin",
         [](ResentFixture &f) {
             f.row = serviceInsert("message_threads", {{"school_id", f.school.schoolId}, {"subject", "Lunch"}})
                         .value("id")
                         .toString();
             serviceInsert("message_thread_participants", {{"thread_id", f.row}, {"user_id", f.school.staff.id}});
         },
         [](ResentFixture &f) {
             f.router->push("/messages/thread/" + f.row);
             ASSERT_TRUE(waitUntil([&] { return f.button("threadComposer") != nullptr; }));
             f.typeInto("threadComposer", "See you at noon");
         },
         "threadSend", "POST", "messages", back,
         [](ResentFixture &f) {
             return count("messages?thread_id=eq." + f.row + "&body=eq." + encoded("See you at noon"));
         },
         [](ResentFixture &f) {
             return f.listed(threadMessagesProvider(f.row),
                             [](const Message &m) { return m.body() == "See you at noon"; });
         }},
        reloading(classCase("class, its answer lost", "classes")),
        reloading(classCase("class, its sections' answer lost", "class_daily_log_config")),
        childCase("child", "addChildSubmit"),
        {"family", "admin", [](ResentFixture &f) { f.keepLoaded(families::familiesProvider); },
         [](ResentFixture &f) {
             openSheet(f, "/families", "familiesScreen", "familiesAdd", "createFamilySurname");
             f.typeInto("createFamilySurname", "Nkosi");
         },
         "createFamilySubmit", "POST", "families", escape,
         [](ResentFixture &f) { return count("families?school_id=eq." + f.school.schoolId); },
         [](ResentFixture &f) {
             return f.listed(families::familiesProvider,
                             [](const Family &family) { return family.displayName() == "Nkosi Family"; });
         }},
        linkCase("family for a child, the family's answer lost", "POST", "families"),
        linkCase("family for a child, the link's answer lost", "PATCH", "children"),
        {"parent", "admin", [](ResentFixture &f) { f.row = f.family("Botha"); },
         [](ResentFixture &f) {
             openSheet(f, "/families/" + f.row, "familyDetailScreen", "familyAddParent", "parentFirstName");
             f.typeInto("parentFirstName", "Anna");
             f.typeInto("parentLastName", "Botha");
         },
         "parentSubmit", "POST", "parent_records", escape,
         [](ResentFixture &f) { return count("parent_records?family_id=eq." + f.row); },
         [](ResentFixture &f) { return f.shownWithPrefix("familyParent_"); }},
        {"event", "admin", [](ResentFixture &) {},
         [](ResentFixture &f) {
             if (f.router->location() != "/calendar")
                 f.open("/calendar", "calendarScreen");
             ASSERT_TRUE(
                 waitUntil([&] { return f.get<CalendarScreen>("calendarScreen")->selectedClassId().has_value(); }));
             f.click("calendarAddEvent");
             ASSERT_TRUE(f.waitForModal("eventTitleField"));
             f.typeInto("eventTitleField", "Sports day");
         },
         "eventSaveButton", "POST", "calendar_events", escape,
         [](ResentFixture &f) { return count("calendar_events?school_id=eq." + f.school.schoolId); },
         [](ResentFixture &f) { return static_cast<int>(f.window.findChildren<EventTile *>().size()); }},
        ownId({"incident", "teacher",
               [](ResentFixture &f) {
                   f.row = f.child(std::nullopt, "Leo");
                   f.keepLoaded(childIncidentsListProvider(f.row));
               },
               [](ResentFixture &f) {
                   f.router->push("/incident/new?childId=" + f.row);
                   ASSERT_TRUE(waitUntil([&] { return f.button("incidentDescription") != nullptr; }));
                   f.typeInto("incidentDescription", "Fell in the sandpit");
                   f.typeInto("incidentActionTaken", "Cleaned the graze");
               },
               "submitReportButton", "POST", "incidents", back,
               [](ResentFixture &f) { return count("incidents?child_id=eq." + f.row); },
               [](ResentFixture &f) {
                   return f.listed(childIncidentsListProvider(f.row), [](const auto &) { return true; });
               },
               true}),
        announcementCase("announcement"),
        {"fee template", "super_admin", [](ResentFixture &) {},
         [](ResentFixture &f) {
             openSheet(f, "/billing/templates", "feeTemplatesScreen", "feeTemplatesAdd", "feeName");
             f.typeInto("feeName", "Tuition");
             f.typeInto("feeAmount", "1500");
             // An extra: a school has one tuition template a scope.
             f.clickInModal("feeCategory_extra");
         },
         "feeSubmit", "POST", "fee_templates", escape,
         [](ResentFixture &f) { return count("fee_templates?school_id=eq." + f.school.schoolId); },
         [](ResentFixture &f) { return static_cast<int>(f.window.findChildren<FeeTemplateTile *>().size()); }},
        ownId(reloading(CreateCase{
            "payment", "admin",
            [](ResentFixture &f) {
                f.row = f.invoiceLine(f.child(f.FamilyFixture::family("Smith Household"), "Ava"), 300);
            },
            [](ResentFixture &f) {
                if (f.router->location() != "/billing/invoices/" + f.row)
                    f.openInvoice(f.row);
                ASSERT_TRUE(waitUntil([&] { return f.find("invoicePayments") != nullptr; }));
                ASSERT_TRUE(f.settled());
                // Paid in full already, the line offers no payment.
                if (!waitUntil([&] { return f.button("invoiceRecordPayment") != nullptr; }, std::chrono::seconds(1)))
                    return;
                f.click("invoiceRecordPayment");
                ASSERT_TRUE(f.waitForModal("paymentSubmit"));
            },
            "paymentSubmit", "POST", "payments", escape,
            [](ResentFixture &f) { return count("payments?fee_assignment_id=eq." + f.row); },
            [](ResentFixture &f) {
                auto *history = f.find("invoicePayments");
                return history ? static_cast<int>(history->findChildren<PaymentTile *>().size()) : -1;
            }})),
    };
}

// The creates, and those only an edit between presses tells apart.
std::vector<CreateCase> createAndEditCases()
{
    std::vector<CreateCase> cases = createCases();
    cases.push_back(threadCase("thread about a child, the thread's answer lost", "message_threads", true));
    cases.push_back(announcementCase("announcement with a photo", true));
    return cases;
}

// Opens the form filled in, presses its button, loses the answer to the write
// the case names, and waits until the screen has heard of the outcome. The
// record is stored. hold: nothing can read it back until the next press.
void openLosingTheAnswer(ResentFixture &f, const CreateCase &c, bool hold = true)
{
    c.setUp(f);
    c.open(f);
    if (testing::Test::HasFatalFailure())
        return;
    f.loseNextAnswer(c.method, c.table, hold ? c.held : QStringList());
    QWidget *pressed = f.button(c.button);
    ASSERT_NE(pressed, nullptr) << c.button.toStdString();
    QTest::mouseClick(pressed, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return f.cut; })) << "the write was cut";
    ASSERT_TRUE(f.settled());
    if (c.queuedWhenUnreachable) {
        ASSERT_TRUE(waitUntil([&] { return f.button(c.button) == nullptr; })) << "closed as saved";
    }
    EXPECT_EQ(c.stored(f), 1) << "stored although the answer was lost";
}

// reopened: the form was opened anew, and a line paid in full offers none.
void pressAgain(ResentFixture &f, const CreateCase &c, bool reopened)
{
    QWidget *again = f.button(c.button);
    if (!reopened && !c.queuedWhenUnreachable) {
        ASSERT_NE(again, nullptr) << "the form stays open after the failure";
    }
    if (again)
        QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
    EXPECT_TRUE(f.settled());
    EXPECT_EQ(c.stored(f), 1);
}

// A parent code for a child: the backend makes the code, the repository stores
// it with a row of its own under an id made on this device.
CreateCase parentCodeCase()
{
    return {"parent code",
            "admin",
            [](ResentFixture &f) {
                f.row = f.child(std::nullopt, "Mia");
                f.keepLoaded(inviteCodesProvider(f.school.schoolId));
            },
            [](ResentFixture &f) {
                if (f.router->location() != "/admin/invite-codes")
                    f.router->push("/admin/invite-codes");
                InviteCodesScreen *screen = nullptr;
                ASSERT_TRUE(waitUntil([&] {
                    screen = f.find<InviteCodesScreen>("inviteCodesScreen");
                    return screen && screen->section() && screen->section()->isVisible() &&
                        f.scope.container().read(schoolChildrenProvider(f.school.schoolId)).hasValue();
                }));
                screen->section()->choose(f.row);
            },
            "parentCodeGenerate",
            "POST",
            "child_invite_codes",
            back,
            [](ResentFixture &f) { return count("child_invite_codes?child_id=eq." + f.row); },
            [](ResentFixture &f) {
                return f.listed(inviteCodesProvider(f.school.schoolId),
                                [&f](const QJsonObject &code) { return code.value("child_id").toString() == f.row; });
            }};
}

// A staff code for a role: the backend's procedure makes and stores it under
// the id the form made.
CreateCase staffCodeCase()
{
    return {"staff code",
            "admin",
            [](ResentFixture &) {},
            [](ResentFixture &f) {
                if (f.router->location() != "/admin/staff")
                    f.router->push("/admin/staff");
                ASSERT_TRUE(waitUntil([&] { return f.button("staffGenerateButton") != nullptr; }));
                QTest::mouseClick(f.get<platform::ui::ChoiceChips>("staffGenerateRoles")->chip("headmaster"),
                                  Qt::LeftButton);
            },
            "staffGenerateButton",
            "POST",
            "rpc/generate_staff_invite_code",
            back,
            [](ResentFixture &f) { return count("staff_invite_codes?school_id=eq." + f.school.schoolId); },
            [](ResentFixture &f) {
                // What the code dialog shows, once it is the code stored.
                auto *shown = f.inModal<QLabel>("staffCodeDialogCode");
                const QJsonArray stored = serviceSelect("staff_invite_codes?school_id=eq." + f.school.schoolId);
                return shown && stored.size() == 1 && stored.at(0)["code"].toString() == shown->text() ? 1 : 0;
            }};
}

// "Create New Family" on the Family tab of a child who has none.
CreateCase familyTabCase()
{
    return {"family from a child's Family tab",
            "admin",
            [](ResentFixture &f) { f.row = f.child(std::nullopt, "Sipho"); },
            [](ResentFixture &f) {
                auto *profile = f.open<ChildProfileScreen>("/child/" + f.row, "childProfileScreen");
                ASSERT_NE(profile, nullptr);
                ASSERT_TRUE(waitUntil([&] { return profile->tabBar()->count() == 2 && f.find("familyTab"); }));
                profile->tabBar()->setCurrentIndex(1);
                ASSERT_TRUE(waitUntil([&] { return f.button("familyTabCreate") != nullptr; }));
            },
            "familyTabCreate",
            "POST",
            "families",
            back,
            [](ResentFixture &f) { return count("families?school_id=eq." + f.school.schoolId); },
            {}};
}

// A child's supply requests, one item chosen: each request keeps an id of its own.
CreateCase supplyCase()
{
    return ownId({"supply request",
                  "admin",
                  [](ResentFixture &f) { f.row = f.child(std::nullopt, "Ava"); },
                  [](ResentFixture &f) {
                      auto *sheet = new SupplyRequestSheet(f.scope.container(), f.row, f.school.schoolId,
                                                           f.app->host());
                      (new platform::ui::ModalSheet(f.app->host(), sheet))->open();
                      ASSERT_TRUE(waitUntil([&] { return !sheet->isLoading(); }));
                      QTest::mouseClick(sheet->findChild<platform::ui::MultiSelectChips *>("supplyItems")
                                            ->chip(wireString(SupplyItem::nappies)),
                                        Qt::LeftButton);
                  },
                  "supplySend",
                  "POST",
                  "supply_requests",
                  escape,
                  [](ResentFixture &f) { return count("supply_requests?child_id=eq." + f.row); },
                  {}});
}

const CreateCase &caseNamed(const std::vector<CreateCase> &cases, const char *name)
{
    const auto found = std::find_if(cases.cbegin(), cases.cend(),
                                    [name](const CreateCase &c) { return QLatin1String(c.name) == name; });
    if (found == cases.cend())
        throw std::logic_error(name);
    return *found;
}

// The form the case's button belongs to is closed, or the composer emptied:
// a success, nothing shown as failed.
bool closedAsASuccess(ResentFixture &f, const CreateCase &c)
{
    // A child added offers its family next.
    if (c.button == "addChildSubmit")
        return f.inModal("linkToFamilySheet") != nullptr;
    if (c.button == "threadSend") {
        auto *composer = f.get<QPlainTextEdit>("threadComposer");
        return !f.transport->inFlight() && composer->toPlainText().isEmpty() && f.message().isEmpty();
    }
    return f.button(c.button) == nullptr;
}

// What a form says when its create may have been stored, naming its button
// as the button reads.
QString mayHaveBeenSavedPressing(const QString &button)
{
    return "The connection dropped before the answer came — it may have been saved. Press “" + button +
        "” again here, without changing anything, to finish safely.";
}

QString mayHaveBeenSavedPressingInAfrikaans(const QString &button)
{
    return "Die verbinding het weggeval voordat die antwoord gekom het — dit is dalk gestoor. Druk weer hier op “" +
        button + "”, sonder om iets te verander, om veilig klaar te maak.";
}

// How each form's button reads, by its object name: an icon alone by its action.
struct ButtonLabel {
    QString en;
    QString af;
};

ButtonLabel labelOf(const QString &button)
{
    static const QHash<QString, ButtonLabel> labels{
        {"newThreadSend", {"Send", "Stuur"}},
        {"threadSend", {"Send", "Stuur"}},
        {"classFormSave", {"Create Class", "Skep klas"}},
        {"addChildSubmit", {"Add Child", "Voeg kind by"}},
        {"addChildSave", {"Save", "Stoor"}},
        {"createFamilySubmit", {"Create Family", "Skep familie"}},
        {"linkFamilyCreate", {"Create & Link", "Skep & koppel"}},
        {"familyTabCreate", {"Create New Family", "Skep nuwe familie"}},
        {"parentSubmit", {"Add Parent", "Voeg ouer by"}},
        {"eventSaveButton", {"Add to Calendar", "Voeg by kalender"}},
        {"sendAnnouncementButton", {"Send", "Stuur"}},
        {"feeSubmit", {"Create Template", "Skep sjabloon"}},
        {"paymentSubmit", {"Record Payment", "Teken betaling aan"}},
        {"supplySend", {"Send Request", "Stuur versoek"}},
        {"parentCodeGenerate", {"Generate Code", "Genereer kode"}},
        {"staffGenerateButton", {"Generate Invite Code", "Genereer uitnodigingskode"}},
    };
    const auto found = labels.constFind(button);
    if (found == labels.cend())
        throw std::logic_error("no label for " + button.toStdString());
    return *found;
}

// What the case's form says in English when its create may have been stored.
QString mayHaveBeenSaved(const CreateCase &c)
{
    return mayHaveBeenSavedPressing(labelOf(c.button).en);
}

// The answer lost, then pressed again in the form still open, which says the
// create may have been stored, or (reopen) the form dismissed, opened anew
// and pressed: one record, listed once.
void createOnce(const CreateCase &c, bool reopen)
{
    ResentFixture f(QString::fromLatin1(c.role));
    openLosingTheAnswer(f, c);
    if (testing::Test::HasFatalFailure())
        return;
    if (!reopen && !c.queuedWhenUnreachable) {
        EXPECT_TRUE(f.waitForMessage(mayHaveBeenSaved(c))) << f.message().toStdString();
        EXPECT_NE(f.button(c.button), nullptr) << "the form stays open";
    }
    if (reopen) {
        if (c.queuedWhenUnreachable)
            return;
        c.leave(f);
        c.open(f);
        if (testing::Test::HasFatalFailure())
            return;
    }
    pressAgain(f, c, reopen);
}

TEST(ResentCreates, PressedAgainAfterTheAnswerWasLostOneRecord)
{
    for (const CreateCase &c : createCases()) {
        SCOPED_TRACE(c.name);
        createOnce(c, false);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

// Every form whose create may meet a lost answer says to press its button
// again, named as the button reads, in English and in Afrikaans.
// What the form's button reads: its text as drawn, or the name of an arrow
// without words.
QString readsAs(const QWidget *button)
{
    const auto *pressable = qobject_cast<const QAbstractButton *>(button);
    const QString text = pressable ? test::shownText(pressable->text()) : QString();
    return text.isEmpty() ? button->accessibleName() : text;
}

TEST(ResentCreates, TheMessageAfterALostAnswerNamesTheFormsButtonAsItReads)
{
    std::vector<CreateCase> forms;
    QStringList buttons;
    for (CreateCase &c : createCases()) {
        // One case a form; a create queued when unreachable has nothing to tell.
        if (c.queuedWhenUnreachable || buttons.contains(c.button))
            continue;
        buttons << c.button;
        forms.push_back(std::move(c));
    }
    forms.push_back(childCase("child, by the title bar's Save", "addChildSave"));
    forms.push_back(familyTabCase());
    forms.push_back(supplyCase());
    forms.push_back(ownId(parentCodeCase()));
    forms.push_back(ownId(staffCodeCase()));
    struct Language {
        const char *code;
        QString ButtonLabel::*label;
        QString (*told)(const QString &button);
    };
    const Language languages[] = {{"en", &ButtonLabel::en, mayHaveBeenSavedPressing},
                                  {"af", &ButtonLabel::af, mayHaveBeenSavedPressingInAfrikaans}};
    for (const Language &language : languages) {
        SCOPED_TRACE(language.code);
        for (const CreateCase &c : forms) {
            SCOPED_TRACE(c.name);
            ResentFixture f(QString::fromLatin1(c.role));
            runTask(localeProvider.notifier(f.scope.container())->setLocale(QString::fromLatin1(language.code)));
            openLosingTheAnswer(f, c);
            if (testing::Test::HasFatalFailure())
                return;
            const QString label = labelOf(c.button).*language.label;
            EXPECT_TRUE(f.waitForMessage(language.told(label)));
            const QWidget *pressed = f.button(c.button);
            ASSERT_NE(pressed, nullptr) << "the form stays open";
            EXPECT_EQ(readsAs(pressed), label) << "the button the message names";
        }
    }
}

TEST(ResentCreates, DismissedOpenedAnewAndPressedAfterTheAnswerWasLostOneRecord)
{
    for (const CreateCase &c : createCases()) {
        SCOPED_TRACE(c.name);
        createOnce(c, true);
        if (testing::Test::HasFatalFailure())
            return;
    }
}

TEST(ResentCreates, DismissedAfterTheAnswerWasLostTheListsShowTheRecord)
{
    for (const CreateCase &c : createCases()) {
        if (!c.reloadsAfterFailure)
            continue;
        SCOPED_TRACE(c.name);
        ResentFixture f(QString::fromLatin1(c.role));
        openLosingTheAnswer(f, c, false);
        if (testing::Test::HasFatalFailure())
            return;
        if (f.button(c.button))
            c.leave(f);
        EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
        EXPECT_TRUE(f.settled());
    }
}

TEST(ResentCreates, AParentCodeWhoseAnswerWasLostIsStoredOnce)
{
    createOnce(ownId(parentCodeCase()), false);
}

// However its answer went missing after the backend stored it, a staff code
// pressed again in the form is the code stored the first time.
TEST(ResentCreates, AStaffCodeWhoseAnswerWentMissingIsStoredOnce)
{
    enum class Missing { connectionDropped, page };
    struct Row {
        const char *name;
        Missing missing;
        int status = 0;
        QByteArray body = {};
    };
    const Row rows[] = {
        {"the connection dropped", Missing::connectionDropped},
        {"a gateway's 504 page", Missing::page, 504, "<html><body><h1>504 Gateway Time-out</h1></body></html>"},
        {"a proxy's 403 page", Missing::page, 403, "<html><body><h1>Access denied</h1></body></html>"},
    };
    const CreateCase c = ownId(staffCodeCase());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResentFixture f(QString::fromLatin1(c.role));
        c.open(f);
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        ASSERT_TRUE(f.settled());
        if (row.missing == Missing::connectionDropped) {
            f.loseNextAnswer(c.method, c.table);
        } else {
            platform::backend::HttpResponse page = RewritingTransport::jsonResponse(row.status, row.body);
            page.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html"))};
            f.answerNextWithPage(c.method, c.table, page, {});
        }
        f.click(c.button);
        ASSERT_TRUE(waitUntil([&] { return f.cut; })) << "the answer went missing";
        ASSERT_TRUE(f.settled());
        // Named as the button reads.
        EXPECT_TRUE(f.waitForMessage(mayHaveBeenSavedPressing("Generate Invite Code"))) << f.message().toStdString();
        ASSERT_EQ(c.stored(f), 1) << "stored although the answer went missing";
        ASSERT_NE(f.button(c.button), nullptr) << "the form stays open";
        f.click(c.button);
        EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the dialog shows the code stored";
        EXPECT_TRUE(f.settled());
        EXPECT_EQ(c.stored(f), 1);
    }
}

// A staff code whose answer went missing may have been handed out already: a
// press with another role is another code, and the code stored keeps its role.
TEST(ResentCreates, AStaffCodePressedAgainWithAnotherRoleIsANewCodeAndTheFirstKeepsItsRole)
{
    const CreateCase c = ownId(staffCodeCase()); // a headmaster's code
    ResentFixture f(QString::fromLatin1(c.role));
    c.open(f);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    ASSERT_TRUE(f.settled());
    f.loseNextAnswer(c.method, c.table);
    f.click(c.button);
    ASSERT_TRUE(waitUntil([&] { return f.cut; })) << "the answer went missing";
    ASSERT_TRUE(f.settled());
    ASSERT_TRUE(f.waitForMessage(mayHaveBeenSavedPressing("Generate Invite Code"))) << f.message().toStdString();
    const QString codes = "staff_invite_codes?select=code,role&school_id=eq." + f.school.schoolId + "&order=created_at";
    const QJsonArray first = serviceSelect(codes);
    ASSERT_EQ(first.size(), 1);

    QTest::mouseClick(f.get<platform::ui::ChoiceChips>("staffGenerateRoles")->chip("teacher"), Qt::LeftButton);
    f.click(c.button);
    ASSERT_TRUE(waitUntil([&] { return f.inModal<QLabel>("staffCodeDialogCode") != nullptr; }))
        << f.message().toStdString();
    const QString shown = f.inModal<QLabel>("staffCodeDialogCode")->text();
    const QJsonArray stored = serviceSelect(codes);
    ASSERT_EQ(stored.size(), 2) << "a new code, not the first rewritten";
    EXPECT_EQ(stored.at(0)["code"].toString(), first.at(0)["code"].toString());
    EXPECT_EQ(stored.at(0)["role"].toString(), "headmaster");
    EXPECT_EQ(stored.at(1)["code"].toString(), shown);
    EXPECT_EQ(stored.at(1)["role"].toString(), "teacher");
    EXPECT_NE(shown, first.at(0)["code"].toString());
}

// The backend can be reached again when the answer is lost: the id is read
// back at once and the create ends as a success.
TEST(ResentCreates, AnswerLostWithTheBackendReachableTheFormClosesAsASuccess)
{
    for (const CreateCase &c : createCases()) {
        if (!c.readBack)
            continue;
        SCOPED_TRACE(c.name);
        ResentFixture f(QString::fromLatin1(c.role));
        openLosingTheAnswer(f, c, false);
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(waitUntil([&] { return closedAsASuccess(f, c); })) << "message: " << f.message().toStdString();
        if (f.inModal("linkToFamilySheet")) {
            f.clickInModal("linkFamilySkip");
            ASSERT_TRUE(waitUntil([&] { return f.top() == nullptr; }));
        }
        EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
        EXPECT_TRUE(f.settled());
        EXPECT_EQ(c.stored(f), 1);
    }
}

// Something on the way answers a stored insert with a page of its own: a 403
// refusal or a sign-in page with status 200, no word from the backend, and
// the record cannot be read back either. The form says the create may have
// been stored; dismissed, opened anew and pressed, it stores one record.
TEST(ResentCreates, AnAnswerReplacedByAPageIsToldAsUnknownAndAFormOpenedAnewStoresOnce)
{
    struct Page {
        const char *name;
        int status;
        QByteArray body;
    };
    const Page pages[] = {
        {"a proxy's 403 page", 403, "<html><body><h1>Access denied</h1><p>Blocked by policy</p></body></html>"},
        {"a portal's sign-in page", 200, "<html><body><form>Sign in to the Wi-Fi</form></body></html>"},
    };
    for (const Page &page : pages) {
        SCOPED_TRACE(page.name);
        for (const CreateCase &c : createCases()) {
            if (!c.readBack || c.queuedWhenUnreachable)
                continue;
            SCOPED_TRACE(c.name);
            ResentFixture f(QString::fromLatin1(c.role));
            c.setUp(f);
            c.open(f);
            if (testing::Test::HasFatalFailure())
                return;
            // The page's own reads answered first: one still on its way could
            // read the record stored and show it, which settles the create.
            ASSERT_TRUE(f.settled());
            platform::backend::HttpResponse answer = RewritingTransport::jsonResponse(page.status, page.body);
            answer.headers = {qMakePair(QByteArray("Content-Type"), QByteArray("text/html"))};
            f.answerNextWithPage(c.method, c.table, answer, c.held);
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
            ASSERT_TRUE(waitUntil([&] { return f.cut; })) << "the write was answered by the page";
            EXPECT_TRUE(f.waitForMessage(mayHaveBeenSaved(c)));
            EXPECT_FALSE(f.message().contains("html", Qt::CaseInsensitive)) << f.message().toStdString();
            ASSERT_TRUE(f.settled());
            ASSERT_NE(f.button(c.button), nullptr) << "the form stays open";
            EXPECT_EQ(c.stored(f), 1);
            c.leave(f);
            c.open(f);
            if (testing::Test::HasFatalFailure())
                return;
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
            EXPECT_TRUE(f.settled());
            EXPECT_EQ(c.stored(f), 1);
        }
    }
}

// A create whose answer was lost, then a second create with the same
// content: by the first case's form opened anew, unless `second` opens
// another form (and presses it).
struct SecondCase {
    const char *name;
    const char *first;
    std::function<void(ResentFixture &)> second = {};
    // The first stays unsettled when it fails until reload makes a list read
    // it; none: the backend can be reached and it is read back at once.
    std::function<void(ResentFixture &)> reload = {};
};

// A child of the school named "<first> Nkosi", with no family.
QString nkosiChild(ResentFixture &f, const QString &first)
{
    return serviceInsert("children",
                         {{"school_id", f.school.schoolId},
                          {"class_id", f.school.classId},
                          {"first_name", first},
                          {"last_name", "Nkosi"},
                          {"date_of_birth", "2022-03-01"}})
        .value("id")
        .toString();
}

void createFromTheFamilyTab(ResentFixture &f)
{
    const QString childId = nkosiChild(f, "Sipho");
    auto *profile = f.open<ChildProfileScreen>("/child/" + childId, "childProfileScreen");
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(waitUntil([&] { return profile->tabBar()->count() == 2 && f.find("familyTab"); }));
    profile->tabBar()->setCurrentIndex(1);
    ASSERT_TRUE(waitUntil([&] { return f.button("familyTabCreate") != nullptr; }));
    const QString first = serviceSelect("families?school_id=eq." + f.school.schoolId).at(0)["id"].toString();
    f.click("familyTabCreate");
    ASSERT_TRUE(waitUntil([&] { return !FamilyFixture::childRow(childId).value("family_id").isNull(); }));
    EXPECT_NE(FamilyFixture::childRow(childId).value("family_id").toString(), first) << "linked to the first family";
}

std::vector<SecondCase> secondCases()
{
    const auto sameText = [](ResentFixture &f) {
        f.typeInto("threadComposer", "See you at noon");
        f.click("threadSend");
    };
    const auto reloadFamilies = [](ResentFixture &f) { f.scope.container().invalidate(families::familiesProvider); };
    return {
        {"family from the Families sheet, then from another child's Family tab", "family", createFromTheFamilyTab},
        {"family, then another family", "family"},
        {"family read by the list, then another family", "family", {}, reloadFamilies},
        {"family from the Families sheet, read by the list, then from another child's Family tab", "family",
         createFromTheFamilyTab, reloadFamilies},
        {"message, then the same text later in the thread", "message", sameText},
        {"message read by the thread, then the same text in it opened anew",
         "message",
         {},
         [](ResentFixture &f) { f.scope.container().invalidate(threadMessagesProvider(f.row)); }},
        {"parent", "parent"},
        {"fee template", "fee template"},
        {"event", "event"},
        {"class", "class, its answer lost"},
        {"announcement", "announcement"},
        {"thread with the same subject", "thread, the thread's answer lost"},
        {"thread read by the list, then the same subject",
         "thread, the first message's answer lost",
         {},
         [](ResentFixture &f) { f.scope.container().invalidate(messageThreadsProvider); }},
    };
}

// First create's answer lost, the list shows it, a second, different create
// with the same content: two records, each shown once.
TEST(ResentCreates, ASecondCreateWithTheSameContentIsASecondRecord)
{
    const std::vector<CreateCase> cases = createCases();
    for (const SecondCase &row : secondCases()) {
        SCOPED_TRACE(row.name);
        const CreateCase &c = caseNamed(cases, row.first);
        ResentFixture f(QString::fromLatin1(c.role));
        openLosingTheAnswer(f, c, bool(row.reload));
        if (testing::Test::HasFatalFailure())
            return;
        if (row.reload) {
            ASSERT_NE(f.button(c.button), nullptr) << "the create failed";
            c.leave(f);
            f.releaseReads();
            row.reload(f);
        }
        // A message's thread is read when opened anew.
        if (!row.reload || c.button != "threadSend") {
            EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
        }
        // Another form: the first one, if still open, is left.
        const bool composer = c.button == "threadSend";
        if (!composer && f.button(c.button))
            c.leave(f);
        if (row.second) {
            row.second(f);
        } else {
            c.open(f);
            if (composer) {
                EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; }));
            }
            ASSERT_NE(f.button(c.button), nullptr);
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
        }
        if (testing::Test::HasFatalFailure())
            return;
        EXPECT_TRUE(waitUntil([&] { return c.stored(f) == 2; })) << "stored " << c.stored(f) << " times";
        EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 2; })) << "the list shows " << c.shown(f);
        EXPECT_TRUE(f.settled());
        EXPECT_EQ(c.stored(f), 2);
    }
}

// An edit made in the form between a press whose answer was lost (and could
// not be read back) and the next press: stored on the record, or, where the
// user may not change it, the form stays open and says so. Either way one
// record, with all its parts.
struct EditCase {
    const char *name;
    const char *create; // the CreateCase
    std::function<void(ResentFixture &)> edit;
    // The records of the create's kind for the form's school or family.
    std::function<QJsonArray(ResentFixture &)> records;
    // Whether the record holds the edit, with all its parts.
    std::function<bool(ResentFixture &, const QJsonObject &)> edited;
    // Whether the record is whole (its other steps done), edit or not; none: one step.
    std::function<bool(ResentFixture &, const QJsonObject &)> whole = {};
    bool refused = false;
    const char *role = nullptr; // none: the create's
};

QJsonArray ofSchool(ResentFixture &f, const QString &table)
{
    return serviceSelect(table + "?school_id=eq." + f.school.schoolId);
}

// The school's classes the class form made (the school has one of its own).
QJsonArray owlClasses(ResentFixture &f)
{
    return serviceSelect("classes?school_id=eq." + f.school.schoolId + "&name=in.(Owls,Owlets)");
}

bool threadWhole(ResentFixture &, const QJsonObject &thread)
{
    const QString id = thread["id"].toString();
    return count("messages?thread_id=eq." + id) == 1 && count("message_thread_participants?thread_id=eq." + id) == 1;
}

std::vector<EditCase> editCases()
{
    const auto threads = [](ResentFixture &f) { return ofSchool(f, "message_threads"); };
    const auto linkedFamily = [](ResentFixture &f, const QJsonObject &family) {
        return FamilyFixture::childRow(f.row).value("family_id").toString() == family["id"].toString();
    };
    return {
        {"thread: its subject, which nobody may change", "thread, the thread's answer lost",
         [](ResentFixture &f) { f.typeInto("newThreadSubject", "Outing today"); }, threads,
         [](ResentFixture &, const QJsonObject &t) { return t["subject"] == "Outing today"; }, threadWhole, true},
        {"thread: its first message, stored already, which nobody may change",
         "thread, the first message's answer lost",
         [](ResentFixture &f) { f.typeInto("newThreadMessage", "Bring hats and water"); }, threads,
         [](ResentFixture &, const QJsonObject &t) {
             return count("messages?thread_id=eq." + t["id"].toString() + "&body=eq." +
                          encoded("Bring hats and water")) == 1;
         },
         threadWhole, true},
        {"class: its name", "class, its answer lost", [](ResentFixture &f) { f.typeInto("classFormName", "Owlets"); },
         owlClasses, [](ResentFixture &, const QJsonObject &c) { return c["name"] == "Owlets"; },
         [](ResentFixture &, const QJsonObject &c) {
             return count("class_daily_log_config?class_id=eq." + c["id"].toString()) == 1;
         }},
        {"child: its first name", "child", [](ResentFixture &f) { f.typeInto("addChildFirstName", "Zanele"); },
         [](ResentFixture &f) {
             return serviceSelect("children?school_id=eq." + f.school.schoolId + "&last_name=eq.Mokoena");
         },
         [](ResentFixture &, const QJsonObject &c) { return c["first_name"] == "Zanele"; }},
        {"family: its name and notes", "family",
         [](ResentFixture &f) {
             f.typeInto("createFamilySurname", "Smyth");
             f.typeInto("createFamilyNotes", "twins");
         },
         [](ResentFixture &f) { return ofSchool(f, "families"); },
         [](ResentFixture &, const QJsonObject &family) {
             return family["display_name"] == "Smyth Family" && family["notes"] == "twins";
         }},
        {"family for a child: its name", "family for a child, the family's answer lost",
         [](ResentFixture &f) { f.inModal<QLineEdit>("linkFamilyName")->setText("Dube-Jones Family"); },
         [](ResentFixture &f) { return ofSchool(f, "families"); },
         [](ResentFixture &, const QJsonObject &family) { return family["display_name"] == "Dube-Jones Family"; },
         linkedFamily},
        {"family for a child, by a headmaster, who may not rename it", "family for a child, the family's answer lost",
         [](ResentFixture &f) { f.inModal<QLineEdit>("linkFamilyName")->setText("Dube-Jones Family"); },
         [](ResentFixture &f) { return ofSchool(f, "families"); },
         [](ResentFixture &, const QJsonObject &family) { return family["display_name"] == "Dube-Jones Family"; },
         linkedFamily, true, "headmaster"},
        {"parent: the phone", "parent", [](ResentFixture &f) { f.typeInto("parentPhone", "0821234567"); },
         [](ResentFixture &f) { return serviceSelect("parent_records?family_id=eq." + f.row); },
         [](ResentFixture &, const QJsonObject &p) { return p["phone"] == "0821234567"; }},
        {"event: its title", "event", [](ResentFixture &f) { f.typeInto("eventTitleField", "Sports morning"); },
         [](ResentFixture &f) { return ofSchool(f, "calendar_events"); },
         [](ResentFixture &, const QJsonObject &e) { return e["title"] == "Sports morning"; }},
        {"announcement, which nobody may change",
         "announcement",
         [](ResentFixture &f) { f.typeInto("announcementTitleField", "Picnic moved"); },
         [](ResentFixture &f) { return ofSchool(f, "announcements"); },
         [](ResentFixture &, const QJsonObject &a) { return a["title"] == "Picnic moved"; },
         {},
         true},
        {"announcement: its photo removed",
         "announcement with a photo",
         [](ResentFixture &f) { f.get<CreateAnnouncementScreen>("createAnnouncementScreen")->removePhoto(0); },
         [](ResentFixture &f) { return ofSchool(f, "announcements"); },
         [](ResentFixture &, const QJsonObject &a) { return a["photo_keys"].toArray().isEmpty(); },
         {},
         true},
        // Its guardian takes part still.
        {"thread: its child, cleared", "thread about a child, the thread's answer lost",
         [](ResentFixture &f) { f.clickInModal("newThreadClearChild"); }, threads,
         [](ResentFixture &, const QJsonObject &t) { return t["child_id"].isNull(); },
         [](ResentFixture &, const QJsonObject &t) {
             const QString id = t["id"].toString();
             return count("messages?thread_id=eq." + id) == 1 &&
                 count("message_thread_participants?thread_id=eq." + id) == 2;
         },
         true},
        {"fee template: its amount", "fee template", [](ResentFixture &f) { f.typeInto("feeAmount", "1750"); },
         [](ResentFixture &f) { return ofSchool(f, "fee_templates"); },
         [](ResentFixture &, const QJsonObject &t) { return t["base_amount"].toDouble() == 1750; }},
    };
}

TEST(ResentCreates, AnEditBetweenPressesIsStoredOrTheFormSaysItWasNot)
{
    const std::vector<CreateCase> cases = createAndEditCases();
    for (const EditCase &e : editCases()) {
        SCOPED_TRACE(e.name);
        const CreateCase &c = caseNamed(cases, e.create);
        ResentFixture f(QString::fromLatin1(e.role ? e.role : c.role));
        openLosingTheAnswer(f, c);
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_NE(f.button(c.button), nullptr) << "the form stays open after the failure";
        e.edit(f);
        QTest::mouseClick(f.button(c.button), Qt::LeftButton);
        if (e.refused) {
            EXPECT_TRUE(
                f.waitForMessage("Already saved with the values entered first: your changes since were not stored."));
            EXPECT_NE(f.button(c.button), nullptr) << "the form stays open";
        } else {
            EXPECT_TRUE(waitUntil([&] { return closedAsASuccess(f, c); })) << "message: " << f.message().toStdString();
        }
        ASSERT_TRUE(f.settled());
        const QJsonArray records = e.records(f);
        ASSERT_EQ(records.size(), 1);
        const QJsonObject record = records.at(0).toObject();
        EXPECT_EQ(e.edited(f, record), !e.refused) << compactJson(record);
        if (e.whole) {
            EXPECT_TRUE(e.whole(f, record)) << compactJson(record);
        }
    }
}

// Another device edits the record between a press whose answer was lost (and
// could not be read back) and the next press: the next press keeps what that
// device stored, and stores the edit made in the form meanwhile, if any.
TEST(ResentCreates, AnotherDevicesEditBetweenPressesIsKept)
{
    struct Row {
        const char *name;
        const char *create;
        std::function<void(ResentFixture &)> edit; // in the form; none: pressed unchanged
        QString table;
        QJsonObject elsewhere; // stored by the other device
        std::function<QJsonArray(ResentFixture &)> records;
        QJsonObject expected; // in the one record
        // Edited in the form too: the form says it was not stored, and
        // says so again when pressed again.
        bool told = false;
        // The edit pressed before the other device's, unreadable again.
        bool editPressed = false;
        // Told, the form shows the record as stored, and pressed again saves that.
        bool againSaves = false;
        // The other device stores its values between the press's read of the
        // record and its update of it.
        bool duringUpdate = false;
    };
    const auto families = [](ResentFixture &f) { return ofSchool(f, "families"); };
    const auto children = [](ResentFixture &f) {
        return serviceSelect("children?school_id=eq." + f.school.schoolId + "&last_name=eq.Mokoena");
    };
    const Row rows[] = {
        {"family: notes on the other device",
         "family",
         {},
         "families",
         {{"notes", "Father has custody only"}},
         families,
         {{"display_name", "Nkosi Family"}, {"notes", "Father has custody only"}}},
        {"family: its name in the form, notes on the other device",
         "family",
         [](ResentFixture &f) { f.typeInto("createFamilySurname", "Smyth"); },
         "families",
         {{"notes", "Father has custody only"}},
         families,
         {{"display_name", "Smyth Family"}, {"notes", "Father has custody only"}}},
        {"family: notes in the form and on the other device",
         "family",
         [](ResentFixture &f) { f.typeInto("createFamilyNotes", "twins"); },
         "families",
         {{"notes", "Father has custody only"}},
         families,
         {{"display_name", "Nkosi Family"}, {"notes", "Father has custody only"}},
         true},
        {"family: notes in the form pressed unreadable, then on the other device",
         "family",
         [](ResentFixture &f) { f.typeInto("createFamilyNotes", "twins"); },
         "families",
         {{"notes", "Father has custody only"}},
         families,
         {{"display_name", "Nkosi Family"}, {"notes", "Father has custody only"}},
         true,
         true},
        {"class: renamed in the form, renamed and its capacity set on the other device",
         "class, its answer lost",
         [](ResentFixture &f) { f.typeInto("classFormName", "Owl class"); },
         "classes",
         {{"name", "Owlets"}, {"capacity", 30}},
         owlClasses,
         {{"name", "Owlets"}, {"capacity", 30}},
         true,
         false,
         true},
        {"family: its name in the form, renamed on the other device while the press updates it",
         "family",
         [](ResentFixture &f) { f.typeInto("createFamilySurname", "Smyth"); },
         "families",
         {{"display_name", "Dlamini Family"}},
         families,
         {{"display_name", "Dlamini Family"}},
         true,
         false,
         false,
         true},
        {"child: archived on the other device",
         "child",
         {},
         "children",
         {{"is_active", false}},
         children,
         {{"first_name", "Zinzi"}, {"is_active", false}}},
        {"class: renamed on the other device",
         "class, its answer lost",
         {},
         "classes",
         {{"name", "Owlets"}},
         owlClasses,
         {{"name", "Owlets"}}},
        {"parent: the phone on the other device",
         "parent",
         {},
         "parent_records",
         {{"phone", "0820000000"}},
         [](ResentFixture &f) { return serviceSelect("parent_records?family_id=eq." + f.row); },
         {{"full_name", "Anna Botha"}, {"phone", "0820000000"}}},
    };
    const std::vector<CreateCase> cases = createCases();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const CreateCase &c = caseNamed(cases, row.create);
        ResentFixture f(QString::fromLatin1(c.role));
        openLosingTheAnswer(f, c);
        if (testing::Test::HasFatalFailure())
            return;
        ASSERT_NE(f.button(c.button), nullptr) << "the form stays open after the failure";
        ASSERT_EQ(row.records(f).size(), 1);
        const QString id = row.records(f).at(0)["id"].toString();
        // Presses the form's button and waits until the press told its outcome.
        const auto pressTold = [&f, &c] {
            const QPointer<QWidget> before = f.app->host()->currentMessage();
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
            return waitUntil([&] {
                QWidget *shown = f.app->host()->currentMessage();
                return shown && shown != before.data();
            });
        };
        if (row.editPressed) {
            row.edit(f);
            f.keepHolding = true;
            ASSERT_TRUE(pressTold()) << "the press told of its failure";
            ASSERT_TRUE(f.settled());
            ASSERT_NE(f.button(c.button), nullptr) << "the form stays open";
            f.keepHolding = false;
        }
        const auto storeElsewhere = [&row, &id] {
            const HttpReply edited = serviceRequest("PATCH", "/rest/v1/" + row.table + "?id=eq." + id,
                                                    QJsonDocument(row.elsewhere).toJson());
            EXPECT_TRUE(edited.status >= 200 && edited.status < 300) << edited.body.toStdString();
        };
        if (row.duringUpdate) {
            f.transport->answer = [&row, storeElsewhere, before = f.transport->answer,
                                   done = false](const platform::backend::HttpRequest &request) mutable {
                if (!done && RewritingTransport::isTable(request, "PATCH", row.table)) {
                    done = true;
                    storeElsewhere();
                }
                return before ? before(request) : std::nullopt;
            };
        } else {
            storeElsewhere();
        }
        if (row.edit && !row.editPressed)
            row.edit(f);
        const char *kept = "Already saved with the values entered first: your changes since were not stored.";
        if (row.told) {
            EXPECT_TRUE(pressTold());
            EXPECT_TRUE(f.waitForMessage(kept));
            ASSERT_TRUE(f.settled());
            ASSERT_NE(f.button(c.button), nullptr) << "the form stays open";
            if (row.againSaves) {
                QTest::mouseClick(f.button(c.button), Qt::LeftButton);
                EXPECT_TRUE(waitUntil([&] { return closedAsASuccess(f, c); }))
                    << "pressed again: " << f.message().toStdString();
            } else {
                EXPECT_TRUE(pressTold()) << "pressed again";
                EXPECT_TRUE(f.waitForMessage(kept)) << "pressed again";
                EXPECT_NE(f.button(c.button), nullptr) << "the form stays open";
            }
        } else {
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return closedAsASuccess(f, c); })) << "message: " << f.message().toStdString();
        }
        ASSERT_TRUE(f.settled());
        const QJsonArray records = row.records(f);
        ASSERT_EQ(records.size(), 1);
        const QJsonObject record = records.at(0).toObject();
        for (auto it = row.expected.begin(); it != row.expected.end(); ++it)
            EXPECT_EQ(record[it.key()], it.value()) << it.key().toStdString() << ": " << compactJson(record);
    }
}

// A create of several steps whose first insert's answer was lost and could
// not be read back, then a list read that shows its first row, then a form
// opened anew with the same content: the record is completed, not made twice.
TEST(ResentCreates, AFirstStepReadByAListIsCompletedByAFormOpenedAnew)
{
    struct Row {
        const char *create;
        // Reads the list again and waits until it shows the first row.
        std::function<bool(ResentFixture &)> listShows;
        std::function<bool(ResentFixture &)> whole;
    };
    const auto listed = [](ResentFixture &f, const auto &provider, auto match) {
        f.scope.container().invalidate(provider);
        return waitUntil([&] { return f.listed(provider, match) == 1; });
    };
    const Row rows[] = {
        {"thread, the thread's answer lost",
         [&listed](ResentFixture &f) {
             return listed(f, messageThreadsProvider, [](const MessageThread &t) { return t.subject() == "Outing"; });
         },
         [](ResentFixture &f) {
             const QJsonArray threads = ofSchool(f, "message_threads");
             return threads.size() == 1 && threadWhole(f, threads.at(0).toObject());
         }},
        {"family for a child, the family's answer lost",
         [&listed](ResentFixture &f) {
             return listed(f, families::familiesProvider,
                           [](const Family &family) { return family.displayName() == "Dube Family"; });
         },
         [](ResentFixture &f) {
             const QJsonArray families = ofSchool(f, "families");
             return families.size() == 1 && FamilyFixture::childRow(f.row).value("family_id") == families.at(0)["id"];
         }},
        {"class, its answer lost",
         [&listed](ResentFixture &f) {
             return listed(f, schoolClassesProvider, [](const SchoolClass &c) { return c.name() == "Owls"; });
         },
         [](ResentFixture &f) {
             const QJsonArray classes = owlClasses(f);
             return classes.size() == 1 &&
                 count("class_daily_log_config?class_id=eq." + classes.at(0)["id"].toString()) == 1;
         }},
    };
    // Pressed again, the record cannot be read back: a server error, or an
    // answer that is not the backend's (refused without its code, a portal's
    // page). Whichever, the record is known stored under its id.
    struct Again {
        const char *name;
        int status = 0; // none: left at once
        QByteArray body = {};
        QByteArray type = "application/json";
    };
    const Again agains[] = {
        {"left at once"},
        {"pressed again, a server error reading it", 503, R"({"message":"held"})"},
        {"pressed again, a proxy refusing the read", 403, "<html>Access denied</html>", "text/html"},
        {"pressed again, a portal's page for the read", 200, "<html><form>Sign in</form></html>", "text/html"},
    };
    const std::vector<CreateCase> cases = createCases();
    for (const Again &again : agains) {
        const bool pressedAgainUnreadable = again.status != 0;
        for (const Row &row : rows) {
            SCOPED_TRACE(row.create);
            SCOPED_TRACE(again.name);
            const CreateCase &c = caseNamed(cases, row.create);
            ResentFixture f(QString::fromLatin1(c.role));
            f.keepLoaded(schoolClassesProvider);
            openLosingTheAnswer(f, c);
            if (testing::Test::HasFatalFailure())
                return;
            if (pressedAgainUnreadable) {
                f.heldRead = RewritingTransport::jsonResponse(again.status, again.body);
                f.heldRead.headers = {qMakePair(QByteArray("Content-Type"), again.type)};
                f.keepHolding = true;
                const QPointer<QWidget> before = f.app->host()->currentMessage();
                QTest::mouseClick(f.button(c.button), Qt::LeftButton);
                ASSERT_TRUE(waitUntil([&] {
                    QWidget *shown = f.app->host()->currentMessage();
                    return shown && shown != before.data();
                })) << "the press told of its failure";
                ASSERT_TRUE(f.settled());
                EXPECT_FALSE(f.message().contains("duplicate")) << f.message().toStdString();
                ASSERT_NE(f.button(c.button), nullptr) << "the form stays open";
                f.keepHolding = false;
            }
            c.leave(f);
            f.releaseReads();
            ASSERT_TRUE(row.listShows(f)) << "the list shows the first row";
            c.open(f);
            if (testing::Test::HasFatalFailure())
                return;
            QTest::mouseClick(f.button(c.button), Qt::LeftButton);
            EXPECT_TRUE(waitUntil([&] { return row.whole(f); })) << "one record, completed";
            EXPECT_TRUE(f.settled());
            EXPECT_TRUE(row.whole(f));
        }
    }
}

// A gateway answers before the insert reaches the backend: the read-back
// finds nothing, and the insert lands after it. A form opened anew and
// pressed makes no second record.
TEST(ResentCreates, AReadBackThatMissesALateInsertLeavesTheCreateOpen)
{
    for (const CreateCase &c : createCases()) {
        if (!c.readBack)
            continue;
        SCOPED_TRACE(c.name);
        ResentFixture f(QString::fromLatin1(c.role));
        c.setUp(f);
        c.open(f);
        if (testing::Test::HasFatalFailure())
            return;
        f.answerNextLate(c.method, c.table);
        QTest::mouseClick(f.button(c.button), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return f.proxy.takeTriggered() == FaultProxy::OneShot::Late; }));
        ASSERT_TRUE(f.settled());
        ASSERT_NE(f.button(c.button), nullptr) << "the create failed";
        c.leave(f);
        c.open(f);
        if (testing::Test::HasFatalFailure())
            return;
        f.proxy.releaseLate();
        ASSERT_TRUE(waitUntil([&] { return f.proxy.lateLanded(); }));
        QTest::mouseClick(f.button(c.button), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return c.shown(f) == 1; })) << "the list shows it " << c.shown(f) << " times";
        EXPECT_TRUE(f.settled());
        EXPECT_EQ(c.stored(f), 1);
    }
}

// What the presses of a create sent is kept only while the create may be
// pressed again: a create stored as pressed forgets it (a chat message's body
// would stay for the whole session otherwise).
TEST(ResentCreates, ACreateStoredAsPressedForgetsItsPresses)
{
    struct Row {
        const char *name;
        // Stored under the create's id before it is pressed (none: nothing).
        QJsonObject before;
        bool remembered;
    };
    const Row rows[] = {
        {"stored at once", {}, false},
        {"stored already with what this press sent", {{"display_name", "Nkosi Family"}}, false},
        {"stored already with another name, kept", {{"display_name", "Dube Family"}}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ResentFixture f(QStringLiteral("admin"));
        DeviceIds ids;
        const QString createId = newCreateId();
        const QJsonObject content{{"school_id", f.school.schoolId}, {"display_name", "Nkosi Family"}};
        if (!row.before.isEmpty()) {
            QJsonObject stored = content;
            for (auto it = row.before.begin(); it != row.before.end(); ++it)
                stored.insert(it.key(), it.value());
            stored.insert("id", ids.idFor(createId, "families", content));
            serviceInsert("families", stored);
        }
        QString id;
        try {
            id = runTask(ids.createRow(f.scope.client(), "families", createId, content)).value("id").toString();
        } catch (const platform::core::StoredWithEarlierValues &kept) {
            id = kept.row().value("id").toString();
        }
        ASSERT_FALSE(id.isEmpty());
        EXPECT_EQ(ids.remembersPresses(id), row.remembered);
    }
}

} // namespace
