// frmComLog: the switch tools' window with the last lines of traffic on the serial line.
#pragma once

#include <QWidget>
#include <string>

class QListWidget;

class frmComLog : public QWidget {
public:
    static constexpr int kMaxLines = 81;

    explicit frmComLog(QWidget* parent = nullptr);
    // Appends one line as it stands and selects it; the oldest line goes first when the list
    // is full.
    void Update(const std::string& text);
    QListWidget* lstComLog() const { return lstComLog_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* lstComLog_;
};
