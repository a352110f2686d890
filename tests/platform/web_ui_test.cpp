// The Ui drawn in the page, against a page that the test plays: what each
// dialog sends, what comes back of the person's answers, a page that goes
// away, and (with the real server) the navigations refused meanwhile.
#include "platform/web/web_ui.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "platform/fake/fake_event_loop.h"
#include "platform/fake/recording_log.h"
#include "platform/loopback_client.h"
#include "platform/posix/event_loop.h"
#include "platform/web/web_server.h"
#include "test_support.h"

namespace lantern::web {
namespace {

using nlohmann::json;

// The page: records what it was sent, and plays the person when a dialog
// arrives, on the event loop as a page event would come.
class FakePage final : public DialogChannel {
 public:
  explicit FakePage(EventLoop& loop) : loop_(loop) {}
  bool Send(const PageOperation& operation) override {
    // A connection of 0 means that no page is there; the operation is then refused and leaves no
    // trace in sent.
    if (connection == 0) return false;
    sent.push_back({{"op", operation.name()}, {"args", operation.args()}});
    if (operation.name() == "dialog" && onDialog) {
      // The handler is posted, not called, so that Send returns first and the answer arrives while
      // the dialog is already waiting. The arguments are copied because the operation may be gone
      // by the time the loop runs the handler.
      loop_.Post([this, args = operation.args()] { onDialog(args); });
    }
    return true;
  }
  uint64_t Connection() const override { return connection; }

  // Tests change this number to play the page's fate: 0 for a closed tab, another non-zero number
  // for a new page that took over.
  uint64_t connection = 1;
  std::vector<json> sent;
  std::function<void(const json& args)> onDialog;

 private:
  EventLoop& loop_;
};

// Joins a WebUi to the fake page and the fake loop, with env.ui as the fallback for when no page
// is connected. A test first sets what the page will do, usually through Answer, and then calls a
// dialog; the call runs the loop, which runs the handler, which feeds requests back into ui.
class WebUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = temp.path().string();
    std::filesystem::create_directories(home + "/Chapters");
    lantern::testing::WriteFile(home + "/Chapters/Botany.tkb", "chapter");
    lantern::testing::WriteFile(home + "/Chapters/notes.txt", "");
  }

  // The page answers each dialog with these requests in turn, keeping the
  // replies; the dialog's number is filled in.
  void Answer(std::vector<json> requests) {
    // The list is captured by value because the handler runs after Answer has returned, when its
    // parameter no longer exists.
    page.onDialog = [this, requests](const json& args) {
      // Each request is copied, so the dialog number is written into the copy and the stored list
      // can serve a later dialog.
      for (json request : requests) {
        request["dialog"] = args["dialog"];
        replies.push_back(json::parse(ui.Request(request.dump())));
      }
    };
  }

  lantern::testing::TestEnvironment env;
  lantern::testing::TempFolder temp;
  std::string home;
  FakeEventLoop loop;
  FakePage page{loop};
  // Members are built in the order of their declaration, so env, temp, loop and page must stay
  // above ui. The paths come from temp and not from home, which is still empty here and is filled
  // in SetUp.
  WebUi ui{page, loop, env.ui, temp.path().string(), temp.path().string() + "/Chapters"};
  std::vector<json> replies;
};

TEST_F(WebUiTest, EachDialogSendsItsOperationAndReturnsThePersonsAnswer) {
  struct Case {
    std::string kind;
    std::function<std::string()> ask;  // the call, its answer as text
    std::vector<json> requests;
    std::string answer;
  };
  const std::string chapters = home + "/Chapters";
  // Several cases send a request that does not finish the dialog before the one that does. The
  // colour "red" is refused and "#a0b0c0" then accepted, coming back in capitals. In the save case
  // the name "Botany" gains ".tkb" and meets an existing file, so the first pick brings a question
  // back and the second, with replace set, ends the dialog.
  const std::vector<Case> cases = {
      {"message",
       [&] { return std::to_string(static_cast<int>(ui.Message("a\tb\n<script>&", "\"Problem\"", Buttons::YesNoCancel,
                                                                  Icon::Warning))); },
       {{{"action", "answer"}, {"button", "No"}}},
       std::to_string(static_cast<int>(Answer::No))},
      {"text", [&] { return ui.AskText("Password", "", true).value_or("(none)"); },
       {{{"action", "answer"}, {"value", "s\xc3\xa9same"}}},
       "s\xe9same"},
      {"form",
       [&] {
         std::vector<FormField> fields = {{"Text", "old", FormField::Kind::Text},
                                          {"Size", "12", FormField::Kind::Number},
                                          {"Colour", "#000000", FormField::Kind::Colour}};
         return ui.AskForm("Label", fields) ? fields[0].value + "|" + fields[1].value + "|" + fields[2].value
                                            : "(none)";
       },
       {{{"action", "answer"}, {"values", {"caf\xc3\xa9", "7", "#FF0000"}}}},
       "caf\xe9|7|#FF0000"},
      {"colour", [&] { return ui.ChooseColour("#ff0000").value_or("(none)"); },
       {{{"action", "answer"}, {"value", "red"}}, {{"action", "answer"}, {"value", "#a0b0c0"}}},
       "#A0B0C0"},
      {"open", [&] { return ui.ChooseOpenFile("Open Chapter", chapters, {{"Chapters", {".tkb"}}}).value_or("(none)"); },
       {{{"action", "list"}, {"path", chapters}, {"filter", 0}},
        {{"action", "pick"}, {"folder", chapters}, {"name", "gone.tkb"}, {"filter", 0}},
        {{"action", "pick"}, {"folder", chapters}, {"name", "Botany.tkb"}, {"filter", 0}}},
       chapters + "/Botany.tkb"},
      {"save",
       [&] { return ui.ChooseSaveFile("Save As", chapters + "/Botany.tkb", {{"Chapters", {".tkb"}}}).value_or("(none)"); },
       {{{"action", "pick"}, {"folder", chapters}, {"name", "Botany"}, {"filter", 0}},
        {{"action", "pick"}, {"folder", chapters}, {"name", "Botany"}, {"filter", 0}, {"replace", true}}},
       chapters + "/Botany.tkb"},
      {"folder", [&] { return ui.ChooseFolder("Working folder", home).value_or("(none)"); },
       {{{"action", "pick"}, {"folder", home}, {"name", "Chapters"}}},
       chapters},
  };
  for (const Case& c : cases) {
    page.sent.clear();
    replies.clear();
    // This calls the fixture's method, while Answer::No elsewhere in the tests names the type:
    // before "::" the language looks up types and namespaces and passes over functions.
    Answer(c.requests);
    EXPECT_EQ(c.ask(), c.answer) << c.kind;
    // One operation is expected even where an answer was refused: the dialog stays open in the
    // page and is not sent again. The checks below index sent[0], hence the ASSERT.
    ASSERT_EQ(page.sent.size(), 1u) << c.kind;
    EXPECT_EQ(page.sent[0]["op"], "dialog");
    EXPECT_EQ(page.sent[0]["args"]["kind"], c.kind);
    ASSERT_EQ(replies.size(), c.requests.size()) << c.kind;
    EXPECT_EQ(replies.back()["ok"], true) << c.kind;
    EXPECT_FALSE(ui.Modal());
    if (c.kind == "message") {
      const json& args = page.sent[0]["args"];
      EXPECT_EQ(args["text"], "a\tb\n<script>&");  // as it stands: the page shows it as text
      EXPECT_EQ(args["caption"], "\"Problem\"");
      EXPECT_EQ(args["buttons"], json({"Yes", "No", "Cancel"}));
      EXPECT_EQ(args["cancel"], "Cancel");
      EXPECT_EQ(args["icon"], "warning");
    } else if (c.kind == "text") {
      EXPECT_EQ(page.sent[0]["args"]["masked"], true);
    } else if (c.kind == "form") {
      EXPECT_EQ(page.sent[0]["args"]["title"], "Label");
      EXPECT_EQ(page.sent[0]["args"]["values"], json({"old", "12", "#000000"}));
      EXPECT_EQ(page.sent[0]["args"]["kinds"], json({"text", "number", "colour"}));
    } else if (c.kind == "colour") {
      EXPECT_EQ(page.sent[0]["args"]["initial"], "#FF0000");
      EXPECT_NE(replies[0]["message"].get<std::string>().find("six hexadecimal digits"), std::string::npos);
    } else if (c.kind == "open") {
      EXPECT_EQ(page.sent[0]["args"]["folder"], chapters);
      EXPECT_EQ(page.sent[0]["args"]["filters"], json({"Chapters (*.tkb)"}));
      EXPECT_EQ(replies[0]["entries"].size(), 1u);  // notes.txt is filtered out
      EXPECT_EQ(replies[0]["entries"][0]["name"], "Botany.tkb");
      EXPECT_NE(replies[1]["message"].get<std::string>().find("does not exist"), std::string::npos);
    } else if (c.kind == "save") {
      EXPECT_EQ(page.sent[0]["args"]["name"], "Botany.tkb");
      EXPECT_NE(replies[0]["confirm"].get<std::string>().find("Do you want to replace it?"), std::string::npos);
    }
  }
  // The folders chosen come back as places of the next chooser.
  EXPECT_EQ(ui.RecentFolders(), (std::vector<std::string>{home + "/Chapters"}));
}

TEST_F(WebUiTest, TheSeveralFileChooserChecksEveryNameAndAnswersThemAll) {
  const std::string chapters = home + "/Chapters";
  lantern::testing::WriteFile(chapters + "/Zoology.tkb", "chapter");
  Answer({{{"action", "pick"}, {"folder", chapters}, {"names", json::array()}, {"filter", 0}},
          {{"action", "pick"}, {"folder", chapters}, {"names", {"Botany.tkb", "gone.tkb"}}, {"filter", 0}},
          {{"action", "pick"}, {"folder", chapters}, {"names", {"Zoology.tkb", "Botany.tkb"}}, {"filter", 0}}});
  const auto chosen = ui.ChooseOpenFiles("Open Chapter(s)", chapters, {{"Chapters", {".tkb"}}});
  ASSERT_TRUE(chosen.has_value());
  // The paths come back in the order in which the page named them, not sorted. One missing file,
  // as in the second request, refuses the whole pick, Botany.tkb included.
  EXPECT_EQ(*chosen, (std::vector<std::string>{chapters + "/Zoology.tkb", chapters + "/Botany.tkb"}));
  EXPECT_EQ(page.sent[0]["args"]["multiple"], true);
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["ok"], false);
  EXPECT_NE(replies[1]["message"].get<std::string>().find("does not exist"), std::string::npos);
  EXPECT_EQ(replies[2]["ok"], true);
  // The one-file chooser is not asked for several.
  Answer({{{"action", "cancel"}}});
  EXPECT_FALSE(ui.ChooseOpenFile("Open", chapters, {}).has_value());
  // By now sent holds both choosers, so the newest is read from the back.
  EXPECT_EQ(page.sent.back()["args"]["multiple"], false);
}

TEST_F(WebUiTest, APageThatGoesAwayAnswersCancelledAndTheLossIsLogged) {
  // The log is not handed to ui, but it has to exist before the dialogs run in order to catch
  // their lines.
  RecordingLog log;
  // The handler sends no answer. The dialog ends because the connection number is no longer the
  // one it started with, here 2 after 1.
  page.onDialog = [this](const json&) { page.connection = 2; };  // another page took over
  // YesNo has no Cancel button, so a cancelled dialog counts as No and the card is kept.
  EXPECT_EQ(ui.Message("Delete the card?", "", Buttons::YesNo, Icon::Question), Answer::No);
  page.onDialog = [this](const json&) { page.connection = 0; };  // the tab was closed
  EXPECT_EQ(ui.AskText("Password", "", true), std::nullopt);
  // The handler that sets the connection to 0 is still in place, so this chooser starts on page 3
  // and loses it too. That makes three losses and three log lines.
  page.connection = 3;
  EXPECT_EQ(ui.ChooseOpenFile("Open Chapter", home, {}), std::nullopt);
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_EQ(log.lines[0], "the page went away while a dialog waited; it is answered as cancelled");

  // An answer that comes after the dialog was given up finds it gone.
  json late = {{"dialog", 1}, {"action", "answer"}, {"button", "Yes"}};
  // No dialog waits under that number any more, and the reply tells the page so with "gone".
  EXPECT_EQ(json::parse(ui.Request(late.dump()))["gone"], true);
}

TEST_F(WebUiTest, WithoutAPageTheFallbackAnswers) {
  page.connection = 0;
  // The expectation is set on env.ui, the object that ui was given as its fallback.
  env.ui.ExpectMessage("Chapter saved.", Answer::Ok);
  EXPECT_EQ(ui.Message("Chapter saved.", "", Buttons::Ok, Icon::None), Answer::Ok);
  EXPECT_TRUE(page.sent.empty());
}

TEST_F(WebUiTest, TheProgressWindowIsUpdatedInThePageAndRemembersCancel) {
  auto loading = ui.OpenProgress({"Loading Chapter(s)", "Progress ...", "Loading Chapters", "Cancel", 3});
  loading->Step();
  loading->Step();
  loading->SetPosition(2);  // no change: nothing sent
  loading->SetText("Botany");
  // The four are the opening, the two steps and the new text. The steps moved the position from 0
  // to 2, so SetPosition(2) had nothing to report.
  ASSERT_EQ(page.sent.size(), 4u);
  EXPECT_EQ(page.sent[0]["op"], "progress");
  EXPECT_EQ(page.sent[0]["args"]["title"], "Loading Chapter(s)");
  EXPECT_EQ(page.sent[0]["args"]["button"], "Cancel");
  EXPECT_EQ(page.sent[2]["args"]["position"], 2);
  EXPECT_EQ(page.sent[3]["args"]["text"], "Botany");
  EXPECT_FALSE(ui.Modal());  // the program goes on working meanwhile
  EXPECT_FALSE(loading->Cancelled());
  // The window's number is taken from its opening operation, since a request is matched to its
  // window by that number.
  json cancel = {{"dialog", page.sent[0]["args"]["dialog"]}, {"action", "cancel"}};
  ui.Request(cancel.dump());
  EXPECT_TRUE(loading->Cancelled());
  // Destroying the progress object is what closes the window in the page.
  loading.reset();
  EXPECT_EQ(page.sent.back()["op"], "closeDialog");

  // A page that goes away cancels a window with Cancel, not one without.
  RecordingLog log;
  auto withCancel = ui.OpenProgress({"Loading Chapter(s)", "", "", "Cancel", 3});
  // The fourth text is the button's label; left empty, the window has no Cancel, and losing the
  // page must not break off the work.
  auto without = ui.OpenProgress({"Deleting from Memory Previous Chapters", "", "", "", 3});
  page.connection = 0;
  EXPECT_TRUE(withCancel->Cancelled());
  EXPECT_FALSE(without->Cancelled());
  // Two windows lost the page, but one line is logged.
  EXPECT_EQ(log.lines.size(), 1u);
}

// A navigation that the page sends while a dialog waits is refused without
// reaching the page's owner; the answer comes through the server's dialog
// request. After the dialog, navigations reach the owner again.
TEST(WebUiPageTest, NavigationsDuringADialogAreRefused) {
  testing::TestEnvironment env;
  WebServer server(WebServer::Options{});
  ASSERT_TRUE(server.Start());
  // A real loop is needed here because the requests come in from other threads through the server.
  PosixEventLoop loop;
  WebBrowserPage browserPage(server);
  struct Owner final : BrowserPageEvents {
    bool BeforeNavigate(std::string_view url) override {
      // The url is a borrowed view, so it is copied into a string to outlive the call.
      seen.emplace_back(url);
      return true;
    }
    void LoadCompleted(std::string_view) override {}
    std::vector<std::string> seen;
  } owner;
  browserPage.SetEvents(&owner);
  // The dialog itself goes to this fake page, which only starts the handler below; the navigations
  // and the answer travel over real connections to the server.
  FakePage page(loop);
  WebUi ui(page, loop, env.ui, "/", "/");
  browserPage.SetDialogs(&ui);
  // The timer delivers the page's events on this thread. It also fires while ui.Message waits,
  // because that wait runs the same loop.
  loop.StartTimer(1, 5, [&] { browserPage.DispatchEvents(); });

  const std::string host = "127.0.0.1:" + std::to_string(server.Port());
  // Sends one request and blocks until the server closes the connection. The "Connection: close"
  // header matters: without it Receive could sit until its time-out. It must not run on the loop's
  // thread, which has to stay free to handle the request.
  auto post = [&](const std::string& where, const std::string& body) {
    Client client(server.Port());
    client.Send("POST /" + server.Token() + "/channel/" + where + " HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" +
                host + "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body);
    return Body(client.Receive());
  };
  std::string duringDialog, answerReply;
  std::thread person;
  page.onDialog = [&](const json& args) {
    // The handler runs on the loop's thread, so the blocking posts move to a thread of their own.
    // The dialog's number is copied because args ends with the handler. The navigation goes first,
    // since the answer ends the dialog.
    person = std::thread([&, number = args["dialog"].get<int>()] {
      duringDialog = post("navigate", "CommandThinketNEXTCARD");
      answerReply = post("dialog", json({{"dialog", number}, {"action", "answer"}, {"button", "OK"}}).dump());
    });
  };
  EXPECT_EQ(ui.Message("Card saved.", "", Buttons::Ok, Icon::None), Answer::Ok);
  // Message can return before the thread has stored the last reply, so the strings are read after
  // the join.
  person.join();
  EXPECT_EQ(duringDialog, R"({"allow":false})");
  EXPECT_EQ(answerReply, R"({"ok":true})");
  EXPECT_TRUE(owner.seen.empty());

  std::string afterDialog;
  std::thread later([&] { afterDialog = post("navigate", "CommandThinketNEXTCARD"); });
  // The loop has to run before the join: the owner is asked on this thread, and the posting thread
  // waits for the outcome.
  loop.RunUntil([&] { return !owner.seen.empty(); });
  later.join();
  EXPECT_EQ(afterDialog, R"({"allow":true})");
  // Timer and server are stopped while browserPage, owner and ui still exist; these are destroyed
  // before the loop and the server, which were declared earlier.
  loop.StopTimer(1);
  server.Stop();
}

}  // namespace
}  // namespace lantern::web
