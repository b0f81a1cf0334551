// Forms that remember where they were, window centring, the hidden host
// form of the modules, and the Qt displays of TQELProgress: a floating
// progress window of its own, or a QProgressBar that a form already holds.
#pragma once

#include "qelProgress.h"
#include "qelQtHooks.h"

#include <QAbstractButton>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QWidget>

#include <string>

class QCloseEvent;
class QEventLoop;
class QKeyEvent;

namespace velmora {

// Moves window so that it is centred over parent (its window rectangle), or
// over the screen when parent is null, keeping its size.
using TCenterWindowProc = void (*)(QWidget* parent, QWidget* window);

// The variant that keeps the window on the screen: it is pushed back from
// the right edge and the bottom of the work area and never starts above or
// left of the origin.
QEL_EXPORT void CenterWindowClamped(QWidget* parent, QWidget* window);
// The variant that only centres: a window larger than the area starts at a
// negative position; without a parent the whole screen height is used.
QEL_EXPORT void CenterWindowPlain(QWidget* parent, QWidget* window);

// The parent that windows of a plug-in or add-on hang off, so that they have
// an owner inside the module. Created on the first call and never shown:
// showing it off screen flashes, and some window systems refuse to place it
// there. Needs a QApplication.
QEL_EXPORT QWidget* EnsureHostForm();

// Where a form goes when its placement is applied.
enum TPosition {
    poDesigned,        // the designed bounds
    poDefault,         // the window system places it
    poDefaultPosOnly,  // the window system places it, the designed size
    poDefaultSizeOnly, // the designed position, the designed size
    poScreenCenter,    // centred on the screen
};

// What a form is designed with; the subclass hands it to TPlaceForm so the
// placement can be applied while the base is constructed.
struct TFormDesign {
    QRect Bounds; // client left, top, width, height; null: Qt's default
    TPosition Position = poDesigned;
    bool Sizeable = true;                           // the user may resize the form
    TCenterWindowProc Center = CenterWindowClamped; // the centring this module carries
};

// What a modal form ends with.
enum TModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6, mrNo = 7 };

// A form whose normal bounds and window state live in the settings file,
// section "Windows Placement", under the form's class name as the system
// spells it ("TMainForm", "TToolsDlg").
//
// The placement is read and applied in the constructor and written by
// StorePlacement, which runs when the form is closed and again when
// TPlaceForm itself is destroyed. Writing on close as well keeps the
// placement of a form that is only hidden and then left to the end of the
// process; writing from the base destructor works because PlacementText
// reads nothing but QWidget state, which is still intact there. A subclass
// that overrides closeEvent calls TPlaceForm::closeEvent.
class QEL_EXPORT TPlaceForm : public QWidget {
public:
    static constexpr const char* PlacementSection = "Windows Placement";

    explicit TPlaceForm(const char* className, const TFormDesign& design = {},
                        QWidget* parent = nullptr);
    ~TPlaceForm() override;
    TPlaceForm(const TPlaceForm&) = delete;
    TPlaceForm& operator=(const TPlaceForm&) = delete;

    const std::string& ClassName() const { return FClassName; }
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    bool Sizeable() const { return FSizeable; }
    // A form that is not sizeable keeps the size it has now.
    void SetSizeable(bool sizeable);

    // Applies "left,top,width,height,state," (any prefix of it) as the
    // position mode allows; a minimised state is never restored.
    void ApplyPlacement(const std::string& text);
    // "left,top,width,height,state," of the normal bounds (the bounds a
    // maximised form returns to); state 0 normal, 1 minimised, 2 maximised.
    // Empty when the form is no window of its own.
    std::string PlacementText() const;
    // Writes PlacementText under the class name. A settings file that
    // cannot be written costs the placement, never the close.
    void StorePlacement();

    // Shows the form application-modal and runs its own event loop until
    // a modal result is set; closing the window gives mrCancel. The form
    // is hidden again, not destroyed, when it returns.
    int ShowModal();
    int ModalResult() const { return FModalResult; }
    // A result other than mrNone ends a running ShowModal.
    void SetModalResult(int result);
    // A click on button sets result; Enter clicks the default button and
    // Escape the cancel button wherever the focus is, unless the control
    // with the focus takes the key itself.
    void SetButtonResult(QAbstractButton* button, int result);
    void SetDefaultButton(QAbstractButton* button) { FDefaultButton = button; }
    void SetCancelButton(QAbstractButton* button) { FCancelButton = button; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string FClassName;
    TPosition FPosition;
    bool FSizeable;
    TCenterWindowProc FCenter;
    int FModalResult = mrNone;
    QEventLoop* FModalLoop = nullptr;
    QPointer<QAbstractButton> FDefaultButton;
    QPointer<QAbstractButton> FCancelButton;
};

// The progress window of a TQELProgress that has no bar attached: a tool
// window without window buttons, always on top, client area 299 x 40 with
// one bar at 8,12 of size 283 x 16. It shows itself centred over its parent
// (over the screen when there is none) as it is created. It has no QObject
// parent because the progress owns it, not the window it is centred over.
class QEL_EXPORT TProgressWindow : public QWidget, public IProgressDisplay {
public:
    explicit TProgressWindow(QWidget* centreOver);
    ~TProgressWindow() override;

    void SetCaption(const std::string& caption) override;
    void SetRange(int min, int max) override;
    void SetPosition(int position) override;

    QProgressBar* Bar() const { return FBar; }

private:
    QProgressBar* FBar; // a child of the window
};

// Makes TQELProgress show a TProgressWindow when no bar is attached; the
// factory installed before, to put back if needed.
QEL_EXPORT TProgressDisplayFactory InstallQtProgressWindows();

// Lets a TQELProgress drive a QProgressBar that a form holds. Attaches
// itself on construction; when the bar is destroyed first, the progress
// forgets it at once, so the progress never touches a freed bar. The link
// must not outlive the progress: declare it after the progress it drives.
class QEL_EXPORT TProgressBarLink : public IProgressDisplay {
public:
    TProgressBarLink(QProgressBar* bar, TQELProgress& progress);
    ~TProgressBarLink() override;
    TProgressBarLink(const TProgressBarLink&) = delete;
    TProgressBarLink& operator=(const TProgressBarLink&) = delete;

    // A bar shows no caption.
    void SetCaption(const std::string& caption) override;
    void SetRange(int min, int max) override;
    void SetPosition(int position) override;

    QProgressBar* Bar() const { return FBar.data(); }

private:
    void Detach();
    QPointer<QProgressBar> FBar;
    TQELProgress& FProgress;
    QMetaObject::Connection FDestroyed;
};

} // namespace velmora
