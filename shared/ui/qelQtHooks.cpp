/*
 * Connects the layer's hooks to Qt. The application handle is the main window pointer, message box
 * requests become modal QMessageBox dialogs, processing messages runs pending events while user
 * input waits, and bringing to front raises and activates the main window. InstallQtHooks sets
 * them all in one call.
 */
#include "qelQtHooks.h"

#include "qelForms.h"
#include "qelHooks.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QWidget>

namespace velmora {

// A handle is the QWidget pointer as it stands, so a null handle gives no widget.
QWidget* WidgetOfHandle(void* handle) { return static_cast<QWidget*>(handle); }

namespace {

int ShowQtMessageBox(const TMessageBoxRequest& request) {
    QMessageBox box(WidgetOfHandle(request.Owner));
    box.setWindowTitle(QString::fromStdString(request.Caption));
    box.setText(QString::fromStdString(request.Text));
    // The high nibble picks the icon; any other value shows none.
    switch (request.Flags & 0xF0) {
    case MB_ICONERROR:
        box.setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box.setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
    default:
        break;
    }
    // The low nibble picks the buttons; any value not listed shows Ok alone.
    switch (request.Flags & 0x0F) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    // Any result other than Cancel, Yes or No counts as IDOK.
    switch (box.exec()) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

} // namespace

void InstallQtHooks(QWidget* mainWindow) {
    SetApplicationHandle(mainWindow);
    SetMessageBoxHook(ShowQtMessageBox);
    InstallQtProgressWindows();
    // Keys and clicks stay queued while other events run.
    SetProcessMessagesHook([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    // The lambda keeps the pointer it was given; with a null main window the hook does nothing.
    SetBringToFrontHook([mainWindow] {
        if (mainWindow) {
            mainWindow->raise();
            mainWindow->activateWindow();
        }
    });
}

} // namespace velmora
