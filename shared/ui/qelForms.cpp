#include "qelForms.h"

#include "qelTools.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>

namespace velmora {

namespace {

// What the centring and the lost-window rule measure against. Always the
// primary screen: the stored coordinates were never tied to another one.
struct TScreenMetrics {
    int Width = 0;
    int Height = 0;
    int ClientHeight = 0; // the height a maximised window's client area gets
};

TScreenMetrics PrimaryScreen() {
    TScreenMetrics metrics;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        metrics.Width = screen->geometry().width();
        metrics.Height = screen->geometry().height();
        metrics.ClientHeight = screen->availableGeometry().height();
    }
    return metrics;
}

// The outer bounds in screen coordinates; a child widget has no frame.
QRect WindowRect(const QWidget* widget) {
    if (widget->isWindow())
        return widget->frameGeometry();
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Right and bottom as one past the last pixel: the centre is computed from
// edges, and QRect::right() is the last pixel itself.
int RightOf(const QRect& rect) {
    return rect.x() + rect.width();
}
int BottomOf(const QRect& rect) {
    return rect.y() + rect.height();
}

} // namespace

void CenterWindowClamped(QWidget* parent, QWidget* window) {
    if (!window)
        return;
    const QSize outer = window->frameGeometry().size();
    const TScreenMetrics screen = PrimaryScreen();
    const QRect area = parent ? WindowRect(parent) : QRect(0, 0, screen.Width, screen.ClientHeight);
    int x = (area.x() + RightOf(area) - outer.width()) / 2;
    int y = (area.y() + BottomOf(area) - outer.height()) / 2;
    if (x + outer.width() > screen.Width)
        x = screen.Width - outer.width();
    if (y + outer.height() > screen.ClientHeight)
        y = screen.ClientHeight - outer.height();
    window->move(std::max(x, 0), std::max(y, 0));
}

void CenterWindowPlain(QWidget* parent, QWidget* window) {
    if (!window)
        return;
    const QSize outer = window->frameGeometry().size();
    const TScreenMetrics screen = PrimaryScreen();
    const QRect area = parent ? WindowRect(parent) : QRect(0, 0, screen.Width, screen.Height);
    window->move((area.x() + RightOf(area) - outer.width()) / 2,
                 (area.y() + BottomOf(area) - outer.height()) / 2);
}

QWidget* EnsureHostForm() {
    // Lives to the end of the process like the modules that hang windows
    // off it; a QPointer so that a host form someone deleted is replaced
    // rather than handed out dangling.
    static QPointer<QWidget> hostForm;
    if (!hostForm) {
        hostForm = new QWidget(nullptr);
        hostForm->setObjectName(QStringLiteral("HostForm"));
    }
    return hostForm.data();
}

// ---------------------------------------------------------------------------
// TPlaceForm

TPlaceForm::TPlaceForm(const char* className, const TFormDesign& design, QWidget* parent)
    : QWidget(parent, Qt::Window), FClassName(className ? className : ""),
      FPosition(design.Position), FSizeable(true),
      FCenter(design.Center ? design.Center : CenterWindowClamped) {
    if (!design.Bounds.isNull()) {
        // Giving a position pins the window (Qt marks it as moved), which
        // would take the choice away from the window system.
        if (FPosition == poDefault || FPosition == poDefaultPosOnly)
            resize(design.Bounds.size());
        else
            setGeometry(design.Bounds);
    }
    SetSizeable(design.Sizeable);
    std::string text;
    if (!FClassName.empty())
        text = OpenPlacementIni()->ReadString(PlacementSection, FClassName, "");
    ApplyPlacement(text);
}

TPlaceForm::~TPlaceForm() {
    StorePlacement();
}

void TPlaceForm::SetSizeable(bool sizeable) {
    if (sizeable == FSizeable)
        return;
    FSizeable = sizeable;
    if (sizeable) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    } else {
        setFixedSize(size());
    }
}

void TPlaceForm::ApplyPlacement(const std::string& text) {
    const QRect current = geometry();
    // State -1: the text stored none.
    std::array<std::int32_t, 5> values{current.x(), current.y(), current.width(), current.height(),
                                       -1};
    TextToInts(text, values, 4);
    auto [left, top, width, height, state] = values;

    if (state == -1 && FPosition == poDesigned) {
        FCenter(nullptr, this);
        return;
    }

    // A window lost beyond the right or bottom edge (a screen that has
    // since become smaller) comes back half visible. Negative positions are
    // left alone: a screen to the left may well hold them.
    const TScreenMetrics screen = PrimaryScreen();
    if (left > screen.Width)
        left = screen.Width - current.width() / 2;
    if (top > screen.Height)
        top = screen.Height - current.height() / 2;

    switch (FPosition) {
    case poDesigned:
        if (FSizeable) {
            setGeometry(left, top, width, height);
            // Maximising keeps the bounds just set as the normal bounds.
            if (state == 2)
                setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        } else {
            setGeometry(left, top, current.width(), current.height());
        }
        break;
    case poDefault:
        break;
    case poDefaultPosOnly:
        if (FSizeable)
            resize(width, height);
        break;
    case poDefaultSizeOnly:
        setGeometry(left, top, current.width(), current.height());
        break;
    case poScreenCenter:
        if (FSizeable)
            resize(width, height);
        // The mode's own position, with the size it ends up with.
        FCenter(nullptr, this);
        break;
    }
}

std::string TPlaceForm::PlacementText() const {
    if (!isWindow())
        return {};
    // Qt keeps no normal bounds for a window that was never created; its
    // geometry is then the normal one.
    QRect normal = normalGeometry();
    if (normal.isNull())
        normal = geometry();
    const Qt::WindowStates states = windowState();
    const std::int32_t state = (states & Qt::WindowMinimized)   ? 1
                               : (states & Qt::WindowMaximized) ? 2
                                                                : 0;
    const std::array<std::int32_t, 5> values{normal.x(), normal.y(), normal.width(),
                                             normal.height(), state};
    return IntsToText(values);
}

void TPlaceForm::StorePlacement() {
    if (FClassName.empty())
        return;
    try {
        OpenPlacementIni()->WriteString(PlacementSection, FClassName, PlacementText());
    } catch (const std::exception&) {
        // A read-only or full settings folder must not turn closing a form
        // (or unwinding past one) into an error; the form opens where it
        // was stored last time.
    }
}

void TPlaceForm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    StorePlacement();
    if (FModalLoop && FModalResult == mrNone)
        SetModalResult(mrCancel);
}

int TPlaceForm::ShowModal() {
    FModalResult = mrNone;
    const Qt::WindowModality modality = windowModality();
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    FModalLoop = &loop;
    loop.exec(QEventLoop::DialogExec);
    FModalLoop = nullptr;
    hide();
    setWindowModality(modality);
    return FModalResult;
}

void TPlaceForm::SetModalResult(int result) {
    FModalResult = result;
    if (result != mrNone && FModalLoop)
        FModalLoop->exit();
}

void TPlaceForm::SetButtonResult(QAbstractButton* button, int result) {
    QObject::connect(button, &QAbstractButton::clicked, this, [this, result] { SetModalResult(result); });
}

void TPlaceForm::keyPressEvent(QKeyEvent* event) {
    // Keys reach the form only when the focused control left them.
    QAbstractButton* button = nullptr;
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            button = FDefaultButton.data();
        else if (event->key() == Qt::Key_Escape)
            button = FCancelButton.data();
    }
    if (button && button->isEnabled() && button->isVisible()) {
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// Progress displays

TProgressWindow::TProgressWindow(QWidget* centreOver)
    : QWidget(nullptr,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      FBar(new QProgressBar(this)) {
    setFixedSize(299, 40);
    FBar->setGeometry(8, 12, 283, 16);
    // The bar alone says how far the work is; a percentage would not fit.
    FBar->setTextVisible(false);
    CenterWindowPlain(centreOver, this);
    show();
}

TProgressWindow::~TProgressWindow() = default;

void TProgressWindow::SetCaption(const std::string& caption) {
    setWindowTitle(QString::fromStdString(caption));
}

void TProgressWindow::SetRange(int min, int max) {
    // Maximum first, as the progress sets it: the minimum then wins when
    // the two cross.
    FBar->setMaximum(max);
    FBar->setMinimum(min);
}

void TProgressWindow::SetPosition(int position) {
    FBar->setValue(position);
}

TProgressDisplayFactory InstallQtProgressWindows() {
    return SetProgressDisplayFactory([](void* parent) -> std::unique_ptr<IProgressDisplay> {
        return std::make_unique<TProgressWindow>(WidgetOfHandle(parent));
    });
}

TProgressBarLink::TProgressBarLink(QProgressBar* bar, TQELProgress& progress)
    : FBar(bar), FProgress(progress) {
    if (!bar)
        return;
    // No context object: the link is no QObject, so the connection is cut
    // by hand in the destructor.
    FDestroyed = QObject::connect(bar, &QObject::destroyed, [this] { Detach(); });
    FProgress.SetProgressBar(this);
}

TProgressBarLink::~TProgressBarLink() {
    QObject::disconnect(FDestroyed);
    Detach();
}

void TProgressBarLink::Detach() {
    // Another bar may have been attached since; that one stays.
    if (FProgress.ProgressBar() == this)
        FProgress.SetProgressBar(nullptr);
}

void TProgressBarLink::SetCaption(const std::string&) {}

void TProgressBarLink::SetRange(int min, int max) {
    if (!FBar)
        return;
    FBar->setMaximum(max);
    FBar->setMinimum(min);
}

void TProgressBarLink::SetPosition(int position) {
    if (FBar)
        FBar->setValue(position);
}

} // namespace velmora
