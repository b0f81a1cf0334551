/*
 * A frameless, always-on-top splash window showing a painted picture, the program's title and a
 * status line. It closes itself when a single-shot timer fires or when the mouse is released over
 * it. Each splash registers itself in a function-local QPointer on construction. Because the
 * window deletes itself on close, CurrentSplash and SetSplashStatus then see null and drop later
 * texts. SetStatus repaints the label at once and processes pending messages, so progress shows
 * while startup keeps the event loop busy.
 */
#include "uSplash.h"

#include "qelHooks.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <cmath>

namespace velmora::host {

namespace {

// QPointer clears itself when its widget is destroyed, so a closed splash reads as null.
QPointer<TSplash>& LastSplash() {
    static QPointer<TSplash> splash;
    return splash;
}

// The picture: a few sweeps of a recording over a dark field, drawn rather
// than shipped.
QPixmap SplashPicture() {
    // The picture's 311x256 size also sets the window's size.
    QPixmap picture(311, 256);
    QPainter painter(&picture);
    QLinearGradient field(0, 0, 0, 256);
    field.setColorAt(0, QColor(10, 20, 70));
    field.setColorAt(1, QColor(30, 60, 120));
    painter.fillRect(picture.rect(), field);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {QColor(120, 200, 255), QColor(255, 220, 120), QColor(160, 255, 170)};
    for (int sweep = 0; sweep < 3; ++sweep) {
        QPainterPath path;
        // Sweeps sit 38 pixels apart, at baselines 95, 133 and 171.
        const double base = 95 + sweep * 38;
        // Steps of two pixels, so the last point is at x 310.
        for (int x = 0; x <= 311; x += 2) {
            const double t = x / 311.0;
            // A resting level with one action potential per sweep.
            const double spike = std::exp(-std::pow((t - 0.25 - 0.2 * sweep) * 40, 2)) * 55;
            // Subtracted because y grows downward; the sine adds a ripple of up to 3 pixels.
            const double y = base - spike + 3 * std::sin(x * 0.15 + sweep);
            if (x == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        painter.setPen(QPen(colours[sweep], 1.5));
        painter.drawPath(path);
    }
    return picture;
}

} // namespace

TSplash::TSplash()
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      FImage(new QLabel(this)), FStatus(new QLabel(this)), FTimer(new QTimer(this)) {
    setObjectName(QStringLiteral("Splash"));
    // Deleting on close is what empties LastSplash's pointer.
    setAttribute(Qt::WA_DeleteOnClose);
    const QPixmap picture = SplashPicture();
    FImage->setObjectName(QStringLiteral("Image1"));
    FImage->setPixmap(picture);
    FImage->setGeometry(0, 0, picture.width(), picture.height());
    FImage->setFrameStyle(QFrame::Box | QFrame::Plain); // the thin border
    // The program's name, light yellow with a navy shadow to the upper right.
    QFont titleFont(QStringLiteral("Tahoma"));
    titleFont.setPixelSize(29);
    titleFont.setBold(true);
    // The shadow label is created first and the title second; a later sibling stacks above, so the
    // title sits over its shadow.
    for (auto [offset, colour] :
         {std::pair{QPoint(2, -2), QColor(0, 0, 128)}, {QPoint(0, 0), QColor(255, 255, 192)}}) {
        auto* title = new QLabel(QStringLiteral("Velmora 4.1"), this);
        title->setFont(titleFont);
        title->setStyleSheet(
            QStringLiteral("color: %1; background: transparent").arg(colour.name()));
        title->move(QPoint(14, 10) + offset);
        title->adjustSize();
    }
    FStatus->setObjectName(QStringLiteral("Status"));
    FStatus->setGeometry(12, 210, 287, 13);
    FStatus->setStyleSheet(
        QStringLiteral("color: white; font-weight: bold; background: transparent"));
    resize(picture.width(), picture.height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // Centred horizontally and placed at 7/20 of the free height, above the middle: a
        // 1080-pixel screen gives (1080 - 256) * 7 / 20 = 288.
        move((area.width() - width()) / 2, (area.height() - height()) * 7 / 20);
    }
    FTimer->setObjectName(QStringLiteral("Timer1"));
    FTimer->setSingleShot(true);
    FTimer->setInterval(1500);
    // Closing also deletes the window because of WA_DeleteOnClose.
    connect(FTimer, &QTimer::timeout, this, &QWidget::close);
    FTimer->start();
    // A newer splash replaces any earlier one as the one status texts reach.
    LastSplash() = this;
    // An empty text shows the current add-on count.
    SetStatus("");
}

TSplash::~TSplash() = default;

void TSplash::SetStatus(const std::string& text) {
    FStatus->setText(QString::fromStdString(
        text.empty() ? std::to_string(LoadedAddonCount()) + " extentions loaded" : text));
    // repaint paints synchronously instead of queueing like update.
    FStatus->repaint();
    ProcessMessages();
}

void TSplash::mousePressEvent(QMouseEvent* event) {
    // A press stops the timer, so the window stays until the release closes it.
    FTimer->stop();
    QWidget::mousePressEvent(event);
}

void TSplash::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    close();
}

TSplash* CurrentSplash() {
    return LastSplash().data();
}

void SetSplashStatus(const std::string& text) {
    if (TSplash* splash = CurrentSplash())
        splash->SetStatus(text);
}

int& LoadedAddonCount() {
    // Returned by reference so loaders can increment it; it starts at 0.
    static int count = 0;
    return count;
}

} // namespace velmora::host
