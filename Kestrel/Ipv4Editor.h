#pragma once
#include <QLineEdit>
#include <QString>

class QShortcut;

// Line editor for a dotted IPv4 address. The mask only limits what can be typed (up to
// three digits per group); whether the address is valid is the owner's check.
class CIpv4Editor : public QLineEdit
{
    Q_OBJECT
public:
    explicit CIpv4Editor(QWidget* pParent = nullptr);
    ~CIpv4Editor() override;

    void SetShortCut(QString strKey);

    // Never narrower than the widest address it can hold, so that no layout
    // squeezes it into scrolling its first digits out of sight.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

signals:
    void SigValueChanged(quint32 unAddr);

private slots:
    void __SlotPressShortCut();

public slots:
    void SlotSetValue(quint32 nIPAddress);

private:
    quint32 m_unAddr = 0;
    QShortcut* m_pShortcut = nullptr;
};
