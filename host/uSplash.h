// The splash window: shown while the program starts (and again from the
// Help menu), it closes itself after 1500 ms or when the picture is clicked.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <string>

class QLabel;

namespace velmora::host {

class TSplash : public QWidget {
public:
    TSplash();
    ~TSplash() override;

    // The progress text: shown at once (pending paints are processed); an
    // empty text shows the number of add-ons loaded so far.
    void SetStatus(const std::string& text);
    QLabel* Status() const { return FStatus; }
    QTimer* Timer1() const { return FTimer; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* FImage;
    QLabel* FStatus;
    QTimer* FTimer;
};

// The splash of the start, while it exists; texts sent after it closed are
// dropped.
TSplash* CurrentSplash();
void SetSplashStatus(const std::string& text);
// The add-ons loaded so far, as the splash counts them.
int& LoadedAddonCount();

} // namespace velmora::host
