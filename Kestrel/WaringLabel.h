#pragma once
#include <QLabel>

// The warning icon beside a field whose input fails its check; hidden until its owner
// shows it.
class CWaringLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CWaringLabel(QWidget* pParent = nullptr);
    ~CWaringLabel() override;

    void ShowWaringPixmap(bool bShow);

private:
    int m_nWidth = 16;
    int m_nHeight = 16;
};
