// lbl_ctlLineLabel, a group heading: its caption followed by an etched line across the
// control. lbl_ctlPlotHeader, the framed header above an echo plot: the device at the top left,
// the time at the top right and a description line below them, shortened with "..." when it
// does not fit (the full text is then its tooltip). Both size their own height.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QFrame;

#pragma GCC visibility push(hidden)

namespace gdx::echo {

class lbl_ctlLineLabel : public QWidget {
    Q_OBJECT
public:
    explicit lbl_ctlLineLabel(QWidget* parent = nullptr);
    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    QLabel* lblText;
    QFrame* LineUpper;
    QFrame* LineLower;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void LayOutCaption();
    QString m_caption = "Label";
};

class lbl_ctlPlotHeader : public QWidget {
    Q_OBJECT
public:
    explicit lbl_ctlPlotHeader(QWidget* parent = nullptr);
    QString CaptionDevice() const { return m_device; }
    void SetCaptionDevice(const QString& text);
    QString CaptionTime() const { return m_time; }
    void SetCaptionTime(const QString& text);
    QString CaptionDescription() const { return m_description; }
    void SetCaptionDescription(const QString& text);

    QFrame* shpFrame;
    QLabel* lblDevice;
    QLabel* lblTime;
    QLabel* lblDescription;

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void RefreshCaptions();
    void LayOut();
    QString m_device = "Device", m_time = "Time", m_description = "Description";
};

}  // namespace gdx::echo

#pragma GCC visibility pop
