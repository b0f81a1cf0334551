// TPlaceForm's placement in the settings file, window centring and the
// hidden host form, on real widgets under the offscreen platform.
#include "TestSupport.h"
#include "qelForms.h"
#include "qelTools.h"

#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velmora;

namespace {

// Every placement key is read from and written to this one section, and the fixture erases it
// before each test, so one test's stored text never reaches the next.
constexpr const char* Section = "Windows Placement";

// What the rules measure against: the primary screen, whatever size the
// platform gives it.
struct TScreen {
    // W and H come from the full screen geometry. ClientH is the height of the available geometry,
    // which Centred and the clamping variant use vertically; the lost-below case and the plain
    // variant use H.
    int W, H, ClientH;
};

// The screen is read on each call, so every expectation follows whatever size the offscreen
// platform reports rather than fixed numbers.
TScreen Screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return {screen->geometry().width(), screen->geometry().height(),
            screen->availableGeometry().height()};
}

// Where a window of that size goes when centred on the screen without a
// parent by the clamping variant.
QRect Centred(const TScreen& s, int w, int h) {
    // Half the free space is taken, then the smaller of that and the whole free space, then at
    // least 0. For W 800 and w 393, (407)/2 is 203 and min(203, 407) is 203. For w 1000, (-200)/2
    // is -100, the min picks -200 and the max clamps it to 0, so the top-left never lies left of
    // or above the screen.
    return {std::max(std::min((s.W - w) / 2, s.W - w), 0),
            std::max(std::min((s.ClientH - h) / 2, s.ClientH - h), 0), w, h};
}

std::string Stored(const std::string& key) {
    return OpenPlacementIni()->ReadString(Section, key, "<none>");
}

// Parameterised cases store their text before building the form, because the form reads the text
// only while it is constructed.
void Store(const std::string& key, const std::string& text) {
    OpenPlacementIni()->WriteString(Section, key, text);
}

class PlaceForm : public ::testing::Test {
protected:
    // Erasing here rather than in TearDown also clears keys left by a test that failed halfway.
    void SetUp() override { OpenPlacementIni()->EraseSection(Section); }
};

// A form as a module declares one: the key is the system's class name.
class TToolsDlg : public TPlaceForm {
public:
    // The key passed to TPlaceForm is the class name, so the test can look the text up under
    // "TToolsDlg".
    explicit TToolsDlg(const TFormDesign& design) : TPlaceForm("TToolsDlg", design) {}
};

// No position mode is given, and the designed origin 10,20 is not used: with nothing stored, the
// form is expected to be centred at its designed size.
TEST_F(PlaceForm, FirstStartCentresTheDesignedFormAndClosingStoresItsKey) {
    const TScreen s = Screen();
    auto form = std::make_unique<TToolsDlg>(TFormDesign{.Bounds = {10, 20, 393, 320}});
    // The centring is already done in the constructor, before the form is shown.
    EXPECT_EQ(form->geometry(), Centred(s, 393, 320));
    EXPECT_EQ(Stored("TToolsDlg"), "<none>") << "nothing is written while the form lives";

    form->show();
    // The frame stays where the centring put it; the stored bounds are the
    // client's, inside whatever frame the platform draws.
    EXPECT_EQ(form->frameGeometry().topLeft(), Centred(s, 393, 320).topLeft());
    // The client rectangle is captured after show, because the frame the platform draws can offset
    // it from the frame's top-left.
    const QRect client = form->geometry();
    // Closing stores the text at once, in the form x,y,w,h,state, with a trailing comma; state 0
    // is a normal window.
    form->close();
    EXPECT_EQ(Stored("TToolsDlg"),
              std::to_string(client.x()) + "," + std::to_string(client.y()) + ",393,320,0,");
    // Only the one key exists in the section, so nothing else was written alongside it.
    EXPECT_EQ(OpenPlacementIni()->ReadSection(Section), std::vector<std::string>{"TToolsDlg"});

    // The destructor writes what the form has then, not what it had at close.
    form->setGeometry(30, 40, 350, 250);
    // Destroying the form writes again and overwrites the text stored at close.
    form.reset();
    EXPECT_EQ(Stored("TToolsDlg"), "30,40,350,250,0,");
}

TEST_F(PlaceForm, FormClosedMaximisedReopensMaximisedWithItsNormalBounds) {
    {
        TPlaceForm form("TMainForm", {.Bounds = {50, 60, 300, 200}});
        // Setting the geometry before maximising fixes the normal bounds that the text must keep.
        form.setGeometry(70, 80, 320, 240);
        form.show();
        form.setWindowState(Qt::WindowMaximized);
        ASSERT_TRUE(form.isMaximized());
        // While maximised, the text still holds the normal bounds, with state 2.
        EXPECT_EQ(form.PlacementText(), "70,80,320,240,2,");
        form.close();
    }
    EXPECT_EQ(Stored("TMainForm"), "70,80,320,240,2,");

    TPlaceForm again("TMainForm", {.Bounds = {50, 60, 300, 200}});
    // The stored state is applied in the constructor, before the form is first shown.
    EXPECT_TRUE(again.windowState() & Qt::WindowMaximized);
    // The stored bounds become the normal geometry under the maximised state, so restoring the
    // window returns to 70,80,320,240.
    EXPECT_EQ(again.normalGeometry(), QRect(70, 80, 320, 240));
    again.show();
    EXPECT_TRUE(again.isMaximized());
    EXPECT_EQ(again.PlacementText(), "70,80,320,240,2,");
}

TEST_F(PlaceForm, PlacementTextHoldsTheNormalBoundsAndTheState) {
    struct Case {
        Qt::WindowStates State;
        const char* Expected;
    };
    // When both flags are set, minimised wins: the last case gives state 1, not 2.
    const Case cases[] = {
        {Qt::WindowNoState, "12,34,320,240,0,"},
        {Qt::WindowMinimized, "12,34,320,240,1,"},
        {Qt::WindowMaximized, "12,34,320,240,2,"},
        {Qt::WindowMaximized | Qt::WindowMinimized, "12,34,320,240,1,"},
    };
    for (const Case& c : cases) {
        // Each form's destructor stores its text under TMainForm, and the next iteration's
        // constructor reads it back. poDefaultSizeOnly takes only the stored position and no
        // state, per the table below, and that position is 12,34 again, so every case starts from
        // the same bounds.
        TPlaceForm form("TMainForm", {.Bounds = {12, 34, 320, 240}, .Position = poDefaultSizeOnly});
        form.show();
        form.setWindowState(c.State);
        // The flag value is printed so that a failing case can be told apart.
        EXPECT_EQ(form.PlacementText(), c.Expected) << "state " << c.State.toInt();
    }
}

TEST_F(PlaceForm, AFormEmbeddedAsAChildStoresAnEmptyText) {
    QWidget host;
    TPlaceForm form("TMainForm", {.Bounds = {12, 34, 320, 240}});
    // Qt::Widget turns the form into a child rather than a window, and a child's placement text is
    // empty.
    form.setParent(&host, Qt::Widget);
    EXPECT_EQ(form.PlacementText(), "");
}

TEST_F(PlaceForm, ASettingsFileThatCannotBeWrittenCostsOnlyThePlacement) {
    test::TempDir dir;
    // This plain file is named blocker, so the settings path below cannot be created as a folder.
    test::WriteFileBytes(dir.File("blocker"), {'x'});
    const std::string previous = std::getenv("VELMORA_INI");
    // A file stands where the settings folder would have to be.
    ::setenv("VELMORA_INI", dir.File("blocker/velmora.INI").c_str(), 1);
    // The form is built with only a key, so it uses its default design.
    auto form = std::make_unique<TPlaceForm>("TMainForm");
    // Failing to write is expected to be swallowed, both in an explicit store and in the
    // destructor.
    EXPECT_NO_THROW(form->StorePlacement());
    EXPECT_NO_THROW(form.reset());
    ::setenv("VELMORA_INI", previous.c_str(), 1);
    // With the variable restored, the real settings file must show that nothing reached it.
    EXPECT_EQ(Stored("TMainForm"), "<none>");
}

// ---------------------------------------------------------------------------
// Applying a stored text, by position mode. Every form is designed at
// 40,50 with 400 x 300 and reads its text in its constructor.

struct PlacementCase {
    // This also becomes the test name, once the characters that are not alphanumeric are stripped.
    const char* Label;
    TPosition Position;
    bool Sizeable;
    const char* Text;
    // Where the form is not pinned, only the size of this rectangle is compared, so its 0,0 origin
    // is never checked.
    QRect (*Expected)(const TScreen&); // the normal bounds
    // This is the expected maximised flag after construction; a minimised state is never expected.
    bool Maximised;
    bool Pinned; // the position was set, so the window system does not choose it
};

// Worked rows, with designed size 400x300: "lost right" with W 1024 gives x = 1024 - 400/2 = 824,
// using the designed width, not the stored 300. "lost below" measures from H, not ClientH. In
// "1x0", parsing keeps x 100 but stops at the bad piece, so y stays at the designed 50. A text
// without a state field counts as no state and is centred under poDesigned.
const PlacementCase PlacementCases[] = {
    {"designed, no settings: centred", poDesigned, true, "",
     [](const TScreen& s) { return Centred(s, 400, 300); }, false, true},
    {"designed, no state: centred, stored bounds ignored", poDesigned, true, "100,100,300,200,",
     [](const TScreen& s) { return Centred(s, 400, 300); }, false, true},
    {"designed, normal: stored bounds", poDesigned, true, "100,110,300,200,0,",
     [](const TScreen&) { return QRect(100, 110, 300, 200); }, false, true},
    {"designed, minimised: restored normal", poDesigned, true, "100,110,300,200,1,",
     [](const TScreen&) { return QRect(100, 110, 300, 200); }, false, true},
    {"designed, maximised: maximised over the stored bounds", poDesigned, true,
     "100,110,300,200,2,", [](const TScreen&) { return QRect(100, 110, 300, 200); }, true, true},
    {"designed, fixed size: stored position only", poDesigned, false, "100,110,300,200,0,",
     [](const TScreen&) { return QRect(100, 110, 400, 300); }, false, true},
    {"designed, fixed size: never maximised", poDesigned, false, "100,110,300,200,2,",
     [](const TScreen&) { return QRect(100, 110, 400, 300); }, false, true},
    {"lost right: back with half the current width", poDesigned, true, "5000,100,300,200,0,",
     [](const TScreen& s) { return QRect(s.W - 400 / 2, 100, 300, 200); }, false, true},
    {"lost below: back with half the current height", poDesigned, true, "100,5000,300,200,0,",
     [](const TScreen& s) { return QRect(100, s.H - 300 / 2, 300, 200); }, false, true},
    {"negative position: kept", poDesigned, true, "-50,-40,300,200,0,",
     [](const TScreen&) { return QRect(-50, -40, 300, 200); }, false, true},
    {"damaged state: no state, centred", poDesigned, true, "100,110,300,200,x,",
     [](const TScreen& s) { return Centred(s, 400, 300); }, false, true},
    {"default: the stored text changes nothing", poDefault, true, "100,110,300,200,2,",
     [](const TScreen&) { return QRect(0, 0, 400, 300); }, false, false},
    {"default position only: stored size", poDefaultPosOnly, true, "100,110,300,200,0,",
     [](const TScreen&) { return QRect(0, 0, 300, 200); }, false, false},
    {"default position only, fixed size: nothing", poDefaultPosOnly, false, "100,110,300,200,0,",
     [](const TScreen&) { return QRect(0, 0, 400, 300); }, false, false},
    {"default size only: stored position", poDefaultSizeOnly, true, "100,110,300,200,2,",
     [](const TScreen&) { return QRect(100, 110, 400, 300); }, false, true},
    {"default size only, no state: not centred", poDefaultSizeOnly, true, "100,110,",
     [](const TScreen&) { return QRect(100, 110, 400, 300); }, false, true},
    {"default size only, damaged: values before the bad piece", poDefaultSizeOnly, true,
     "100,1x0,300,200,0,", [](const TScreen&) { return QRect(100, 50, 400, 300); }, false, true},
    {"default size only, lost right", poDefaultSizeOnly, true, "5000,110,300,200,0,",
     [](const TScreen& s) { return QRect(s.W - 200, 110, 400, 300); }, false, true},
    {"screen centre: stored size, centred", poScreenCenter, true, "100,110,300,200,0,",
     [](const TScreen& s) { return Centred(s, 300, 200); }, false, true},
    {"screen centre, fixed size: centred", poScreenCenter, false, "100,110,300,200,0,",
     [](const TScreen& s) { return Centred(s, 400, 300); }, false, true},
};

// This combines the section-erasing SetUp with the case parameter.
class ApplyPlacement : public PlaceForm, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(ApplyPlacement, PlacesTheFormByItsMode) {
    const PlacementCase& c = GetParam();
    // The text is stored before construction, because the constructor reads it.
    Store("TMainForm", c.Text);
    TPlaceForm form("TMainForm",
                    {.Bounds = {40, 50, 400, 300}, .Position = c.Position, .Sizeable = c.Sizeable});
    // Expectations are computed from the live screen, because the lost and centred rows depend on
    // its size.
    const QRect expected = c.Expected(Screen());
    if (c.Pinned)
        EXPECT_EQ(form.normalGeometry(), expected);
    else
        EXPECT_EQ(form.normalGeometry().size(), expected.size());
    // Qt sets WA_Moved only when a position is set explicitly, so it is false exactly when the
    // window system may choose the position.
    EXPECT_EQ(form.testAttribute(Qt::WA_Moved), c.Pinned);
    EXPECT_EQ(bool(form.windowState() & Qt::WindowMaximized), c.Maximised);
    // A stored minimised state is restored as normal, so no case may come up minimised.
    EXPECT_FALSE(form.windowState() & Qt::WindowMinimized);
}

// GoogleTest names allow only alphanumerics and underscores. Stripping turns "designed, no
// settings: centred" into "designednosettingscentred", so labels must stay unique after stripping.
INSTANTIATE_TEST_SUITE_P(Modes, ApplyPlacement, ::testing::ValuesIn(PlacementCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.Label; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

TEST_F(PlaceForm, ApplyPlacementCanBeCalledAgainOnALiveForm) {
    TPlaceForm form("TMainForm", {.Bounds = {40, 50, 400, 300}, .Position = poDefaultSizeOnly});
    // Under poDefaultSizeOnly, a two-field text moves the form and keeps the designed 400x300.
    form.ApplyPlacement("120,130,");
    EXPECT_EQ(form.geometry(), QRect(120, 130, 400, 300));
    form.SetPosition(poDesigned);
    // After switching to poDesigned, a full text with state 0 sets the size as well.
    form.ApplyPlacement("10,20,250,150,0,");
    EXPECT_EQ(form.geometry(), QRect(10, 20, 250, 150));
    form.SetSizeable(false);
    // A fixed size pins both the minimum and the maximum to the current 250x150.
    EXPECT_EQ(form.minimumSize(), QSize(250, 150));
    EXPECT_EQ(form.maximumSize(), QSize(250, 150));
    form.SetSizeable(true);
    // Making the form sizeable again lifts the maximum back to Qt's limit.
    EXPECT_EQ(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// ---------------------------------------------------------------------------
// CenterWindow: the clamping and the plain variant on the same cases.

struct CentreCase {
    const char* Label;
    QRect (*Parent)(const TScreen&); // a window's bounds; null: no parent
    // This is the size the window is resized to before centring; centring must not change it.
    QSize (*Window)(const TScreen&);
    QPoint (*Clamped)(const TScreen&); // where the clamping variant puts it
    // This is where the plain variant puts the window: no clamping, and vertically it uses the
    // full H.
    QPoint (*Plain)(const TScreen&);
};

// Traced: over the parent 100,100,400,300, a 200x100 window goes to 100+(400-200)/2 = 200,
// 100+(300-100)/2 = 200. At the right edge, plain x = W-100+(300-200)/2 = W-50, while clamped x =
// W-200, which keeps the whole width on screen. At the bottom edge, plain y =
// ClientH-50+(200-100)/2 = ClientH, and clamped y = ClientH-100.
const CentreCase CentreCases[] = {
    {"over the screen", [](const TScreen&) { return QRect(); },
     [](const TScreen&) { return QSize(200, 100); },
     [](const TScreen& s) { return QPoint((s.W - 200) / 2, (s.ClientH - 100) / 2); },
     [](const TScreen& s) { return QPoint((s.W - 200) / 2, (s.H - 100) / 2); }},
    {"larger than the screen", [](const TScreen&) { return QRect(); },
     [](const TScreen& s) { return QSize(s.W + 201, s.H + 101); },
     [](const TScreen&) { return QPoint(0, 0); },
     // -201 div 2 truncates to -100, -101 div 2 to -50
     [](const TScreen&) { return QPoint(-100, -50); }},
    {"over a parent", [](const TScreen&) { return QRect(100, 100, 400, 300); },
     [](const TScreen&) { return QSize(200, 100); },
     [](const TScreen&) { return QPoint(200, 200); },
     [](const TScreen&) { return QPoint(200, 200); }},
    {"parent at the right edge", [](const TScreen& s) { return QRect(s.W - 100, 10, 300, 200); },
     [](const TScreen&) { return QSize(200, 100); },
     [](const TScreen& s) { return QPoint(s.W - 200, 60); },
     [](const TScreen& s) { return QPoint(s.W - 50, 60); }},
    {"parent at the bottom edge",
     [](const TScreen& s) { return QRect(0, s.ClientH - 50, 200, 200); },
     [](const TScreen&) { return QSize(100, 100); },
     [](const TScreen& s) { return QPoint(50, s.ClientH - 100); },
     [](const TScreen& s) { return QPoint(50, s.ClientH); }},
    {"parent above and left of the screen",
     [](const TScreen&) { return QRect(-300, -200, 200, 100); },
     [](const TScreen&) { return QSize(200, 100); }, [](const TScreen&) { return QPoint(0, 0); },
     [](const TScreen&) { return QPoint(-300, -200); }},
};

TEST(CenterWindow, ClampedAndPlainVariants) {
    const TScreen s = Screen();
    for (const CentreCase& c : CentreCases) {
        const QRect parentBounds = c.Parent(s);
        QWidget parent;
        parent.setGeometry(parentBounds);
        // A null rectangle stands for "no parent", so the variants get nullptr.
        QWidget* parentOrNone = parentBounds.isNull() ? nullptr : &parent;

        // Both variants share one signature, so each case runs through both in turn.
        const TCenterWindowProc variants[] = {CenterWindowClamped, CenterWindowPlain};
        const QPoint expected[] = {c.Clamped(s), c.Plain(s)};
        for (int v = 0; v < 2; ++v) {
            // A fresh window for each variant keeps the first variant's move out of the second's
            // check.
            QWidget window;
            window.resize(c.Window(s));
            variants[v](parentOrNone, &window);
            // The frame's top-left is compared, so the centring is measured on the frame, not on
            // the client.
            EXPECT_EQ(window.frameGeometry().topLeft(), expected[v])
                << c.Label << (v == 0 ? ", clamped" : ", plain");
            EXPECT_EQ(window.size(), c.Window(s)) << c.Label;
        }
    }
}

TEST(CenterWindow, AChildWidgetParentIsMeasuredInScreenCoordinates) {
    QWidget top;
    top.setGeometry(100, 100, 500, 400);
    QWidget child(&top);
    child.setGeometry(10, 20, 200, 100);
    QWidget window;
    window.resize(100, 50);
    CenterWindowPlain(&child, &window);
    // The child sits at 110,120 on screen. 110+(200-100)/2 = 160 and 120+(100-50)/2 = 145.
    EXPECT_EQ(window.frameGeometry().topLeft(), QPoint(160, 145));
}

TEST(HostForm, IsOneHiddenWindowThatStaysHiddenUnderItsWindows) {
    QWidget* host = EnsureHostForm();
    ASSERT_NE(host, nullptr);
    // A second call returns the same window rather than making another.
    EXPECT_EQ(EnsureHostForm(), host);
    EXPECT_TRUE(host->isWindow());
    {
        // A Qt::Window child owned by the host is shown on its own; showing it must not show the
        // host.
        QWidget owned(host, Qt::Window);
        owned.show();
        EXPECT_TRUE(owned.isVisible());
        EXPECT_FALSE(host->isVisible());
    }
    delete host; // someone freed it: the next call makes a new one
    QWidget* next = EnsureHostForm();
    ASSERT_NE(next, nullptr);
    // The replacement host starts hidden, like the first one.
    EXPECT_FALSE(next->isVisible());
}

} // namespace
