// The Qt side of the user-interaction hooks: message boxes become
// QMessageBox, pending events are processed without user input.
#pragma once

#include <QtCore/qglobal.h>

#if defined(QEL_LIBRARY)
#define QEL_EXPORT Q_DECL_EXPORT
#else
#define QEL_EXPORT Q_DECL_IMPORT
#endif

class QWidget;

namespace velmora {

// Installs the Qt hooks; mainWindow becomes the application handle.
QEL_EXPORT void InstallQtHooks(QWidget* mainWindow);
// The widget an opaque window handle names (the handle is a QWidget*).
QEL_EXPORT QWidget* WidgetOfHandle(void* handle);

} // namespace velmora
