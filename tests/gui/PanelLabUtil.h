// Kestrel's main window on a lab of simulated cameras, for the tests of the IP
// configuration panel: the window as main makes it (inside the lab's host namespace),
// and the panel's widgets as a user finds them, by their captions, by their place beside
// a field, and by the texts of the device tree.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>
#include <QTreeWidgetItemIterator>

#include "DeviceTreeWnd.h"
#include "GuiTestUtil.h"
#include "IPConfigWnd.h"
#include "Ipv4Editor.h"
#include "Kestrel.h"
#include "MyRadioButton.h"
#include "WaringLabel.h"
#include "../ipcfg/IpcfgTestUtil.h"

namespace paneltest {

using kestrel::lab::CameraSettings;
using kestrel::lab::Datagram;
using kestrel::lab::Lab;
using namespace ipcfgtest;

// The panel's own texts and those it looks up in context QObject, as the variant shows them.
inline QString PanelText(const char* szText)
{
    return QCoreApplication::translate("CIPConfigWnd", szText);
}

inline QString ObjectText(const char* szText)
{
    return QCoreApplication::translate("QObject", szText);
}

// "02:00:00:00:03:01" -> "02-00-00-00-03-01", as the tree shows a camera's MAC.
inline QString CoreMac(const std::string& mac)
{
    std::string out = mac;
    std::replace(out.begin(), out.end(), ':', '-');
    std::transform(out.begin(), out.end(), out.begin(), ::toupper);
    return QString::fromStdString(out);
}

// The layout under pRoot (nested layouts and the layouts of widgets in it, such as a
// group box) that holds pWidget as one of its items.
inline QLayout* LayoutHolding(QLayout* pRoot, QWidget* pWidget)
{
    if (pRoot == nullptr)
        return nullptr;
    if (pRoot->indexOf(pWidget) >= 0)
        return pRoot;
    for (int i = 0; i < pRoot->count(); ++i)
    {
        QLayoutItem* pItem = pRoot->itemAt(i);
        QLayout* pInner = pItem->layout();
        if (pInner == nullptr && pItem->widget() != nullptr)
            pInner = pItem->widget()->layout();
        if (QLayout* pFound = LayoutHolding(pInner, pWidget))
            return pFound;
    }
    return nullptr;
}

// Calls fnTick every 10 ms while event loops run (also the nested loops of a slot that
// is still inside a click), so that a test can watch the window during a long action.
class Watcher
{
public:
    explicit Watcher(std::function<void()> fnTick) : m_fnTick(std::move(fnTick))
    {
        m_objTimer.setInterval(10);
        QObject::connect(&m_objTimer, &QTimer::timeout, [this]() {
            // A tick may open a modal box; the nested loop must not tick again meanwhile.
            if (m_bInTick)
                return;
            m_bInTick = true;
            m_fnTick();
            m_bInTick = false;
        });
        m_objTimer.start();
    }
    ~Watcher() { m_objTimer.stop(); }
    void Stop() { m_objTimer.stop(); }

private:
    std::function<void()> m_fnTick;
    QTimer m_objTimer;
    bool m_bInTick = false;
};

// Answers the boxes that one action opens, one after the other, each with the next
// button of the list; a box beyond the list is recorded and closed unanswered. fnOnOpen,
// when given, sees each box (its index and widget) before it is answered.
class BoxAnswers
{
public:
    explicit BoxAnswers(const QStringList& lstButtons, int nTimeoutMs = 120000,
                        std::function<void(size_t, QWidget*)> fnOnOpen = {})
        : m_fnOnOpen(std::move(fnOnOpen))
    {
        for (int i = 0; i <= lstButtons.size(); ++i)
            m_vecAnswer.emplace_back(new ModalAnswer);
        for (size_t i = 0; i < m_vecAnswer.size(); ++i)
        {
            ModalAnswer* pNext = i + 1 < m_vecAnswer.size() ? m_vecAnswer[i + 1].get() : nullptr;
            const QString strNext =
                static_cast<int>(i + 1) < lstButtons.size() ? lstButtons[i + 1] : QString(kNoSuchButton);
            m_vecAnswer[i]->OnOpen([this, i, pNext, strNext, nTimeoutMs](QWidget* pBox) {
                if (m_fnOnOpen)
                    m_fnOnOpen(i, pBox);
                if (pNext != nullptr)
                    pNext->Click(strNext, nTimeoutMs);
            });
        }
        m_vecAnswer[0]->Click(lstButtons.isEmpty() ? QString(kNoSuchButton) : lstButtons[0], nTimeoutMs);
    }

    // What every box that opened showed, in order.
    std::vector<ModalSeen> Seen() const
    {
        std::vector<ModalSeen> vecSeen;
        for (const auto& pAnswer : m_vecAnswer)
        {
            if (!pAnswer->Seen().strClass.isEmpty())
                vecSeen.push_back(pAnswer->Seen());
        }
        return vecSeen;
    }

private:
    static constexpr const char* kNoSuchButton = "\x01(no box expected)";
    std::function<void(size_t, QWidget*)> m_fnOnOpen;
    std::vector<std::unique_ptr<ModalAnswer>> m_vecAnswer;
};

inline QStringList Texts(const std::vector<ModalSeen>& vecSeen)
{
    QStringList lstTexts;
    for (const ModalSeen& objSeen : vecSeen)
        lstTexts << objSeen.strText;
    return lstTexts;
}

// One lab and Kestrel's main window running in its host namespace.
class KestrelLab
{
public:
    KestrelLab() = default;
    KestrelLab(const KestrelLab&) = delete;
    KestrelLab& operator=(const KestrelLab&) = delete;
    ~KestrelLab() { Stop(); }

    // Enters the host namespace, makes and shows the main window as main does, and waits
    // for its first refresh; the tree then lists nCameras cameras.
    void Start(size_t nCameras)
    {
        m_pScope.reset(new Lab::HostScope(lab));
        m_pWindow = CKestrel::GetInstance();
        ASSERT_NE(m_pWindow, nullptr);
        m_pRefreshes.reset(new QSignalSpy(m_pWindow, &CKestrel::SigUpdateDeviceListFinished));
        m_pWindow->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pWindow));
        // Active for Qt (focus, tool tips) even on a display without a window manager.
        m_pWindow->activateWindow();
        QApplication::setActiveWindow(m_pWindow);
        ASSERT_TRUE(WaitUntil([this] { return Refreshes() >= 1; }, 20000)) << "no first refresh";
        ASSERT_EQ(CameraItems().size(), nCameras);
    }

    // Closes the main window as the application's quit does, then leaves the namespace.
    void Stop()
    {
        m_pRefreshes.reset();
        if (m_pWindow != nullptr)
        {
            m_pWindow->SlotReleaseInstance();
            m_pWindow = nullptr;
        }
        m_pScope.reset();
    }

    CKestrel* Window() const { return m_pWindow; }
    CIPConfigWnd* Panel() const { return m_pWindow->findChild<CIPConfigWnd*>(); }
    CDeviceTreeWnd* Tree() const { return m_pWindow->findChild<CDeviceTreeWnd*>(); }

    // Refreshes the main window has finished since it was made.
    int Refreshes() const { return m_pRefreshes->count(); }

    QPushButton* Button(const char* szCaption) const
    {
        for (QPushButton* pButton : Panel()->findChildren<QPushButton*>())
        {
            if (pButton->text() == PanelText(szCaption))
                return pButton;
        }
        ADD_FAILURE() << "no button " << szCaption;
        return nullptr;
    }

    CMyRadioButton* Radio(const char* szCaption) const
    {
        for (CMyRadioButton* pRadio : Panel()->findChildren<CMyRadioButton*>())
        {
            if (pRadio->text() == PanelText(szCaption))
                return pRadio;
        }
        ADD_FAILURE() << "no radio button " << szCaption;
        return nullptr;
    }

    // The address fields from top to bottom: address, subnet mask, gateway.
    CIpv4Editor* AddressField() const { return AddressFields().at(0); }
    CIpv4Editor* MaskField() const { return AddressFields().at(1); }
    CIpv4Editor* GatewayField() const { return AddressFields().at(2); }

    QLineEdit* UserIDField() const
    {
        for (QLineEdit* pEdit : Panel()->findChildren<QLineEdit*>())
        {
            if (qobject_cast<CIpv4Editor*>(pEdit) == nullptr)
                return pEdit;
        }
        ADD_FAILURE() << "no user ID field";
        return nullptr;
    }

    // The warning icon in the field's row.
    CWaringLabel* WarningBeside(QWidget* pField) const
    {
        QLayout* pRow = LayoutHolding(Panel()->layout(), pField);
        for (int i = 0; pRow != nullptr && i < pRow->count(); ++i)
        {
            if (CWaringLabel* pWarning = qobject_cast<CWaringLabel*>(pRow->itemAt(i)->widget()))
                return pWarning;
        }
        ADD_FAILURE() << "no warning icon beside the field";
        return nullptr;
    }

    // Icons shown, in the order address, mask, gateway, user ID ("AMGU", '-' where hidden).
    QString ShownIcons() const
    {
        QWidget* pFields[] = {AddressField(), MaskField(), GatewayField(), UserIDField()};
        const char szNames[] = "AMGU";
        QString strShown;
        for (int i = 0; i < 4; ++i)
            strShown += WarningBeside(pFields[i])->isVisible() ? QChar(szNames[i]) : QChar('-');
        return strShown;
    }

    // The status line under "Reset Device" and "Reconnect Device".
    QLabel* ResetStatusLine() const
    {
        QLayout* pRow = LayoutHolding(Panel()->layout(), Button("Reset Device"));
        QLayout* pColumn = pRow != nullptr ? qobject_cast<QLayout*>(pRow->parent()) : nullptr;
        for (int i = 0; pColumn != nullptr && i < pColumn->count(); ++i)
        {
            if (QLabel* pLabel = qobject_cast<QLabel*>(pColumn->itemAt(i)->widget()))
                return pLabel;
        }
        ADD_FAILURE() << "no status line";
        return nullptr;
    }

    QTreeWidgetItem* SystemItem() const { return Tree()->topLevelItem(0); }

    // The item of the interface with this address ("kh0(192.168.1.100[MAC])").
    QTreeWidgetItem* InterfaceItem(const std::string& ip) const
    {
        QTreeWidgetItem* pSystem = SystemItem();
        for (int i = 0; pSystem != nullptr && i < pSystem->childCount(); ++i)
        {
            if (pSystem->child(i)->text(0).contains("(" + QString::fromStdString(ip) + "["))
                return pSystem->child(i);
        }
        return nullptr;
    }

    std::vector<QTreeWidgetItem*> CameraItems() const
    {
        std::vector<QTreeWidgetItem*> vecItems;
        for (QTreeWidgetItemIterator it(Tree()); *it != nullptr; ++it)
        {
            if ((*it)->parent() != nullptr && (*it)->parent()->parent() != nullptr)
                vecItems.push_back(*it);
        }
        return vecItems;
    }

    // The camera's item, found by its MAC in the text "model(ip[mac])"; null when not listed.
    QTreeWidgetItem* CameraItem(const std::string& mac) const
    {
        for (QTreeWidgetItem* pItem : CameraItems())
        {
            if (pItem->text(0).contains("[" + CoreMac(mac) + "]"))
                return pItem;
        }
        return nullptr;
    }

    // The address the tree shows for the camera ("" when not listed).
    QString ShownCameraIp(const std::string& mac) const
    {
        QTreeWidgetItem* pItem = CameraItem(mac);
        if (pItem == nullptr)
            return QString();
        const QString strText = pItem->text(0);
        const int nOpen = strText.indexOf('(');
        const int nBracket = strText.indexOf('[', nOpen);
        return strText.mid(nOpen + 1, nBracket - nOpen - 1);
    }

    // A click on the item, as the user selects it.
    void Select(QTreeWidgetItem* pItem) const
    {
        ASSERT_NE(pItem, nullptr);
        Tree()->scrollToItem(pItem);
        const QRect objRect = Tree()->visualItemRect(pItem);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, objRect.center());
        ASSERT_EQ(Tree()->currentItem(), pItem);
    }

    void SelectCamera(const std::string& mac) const { Select(CameraItem(mac)); }

    // Replaces the field's text by typing, as a user does: select all, delete, type.
    static void Type(QLineEdit* pField, const QString& strText)
    {
        pField->setFocus();
        QTest::keyClick(pField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(pField, Qt::Key_Delete);
        QTest::keyClick(pField, Qt::Key_Home);
        QTest::keyClicks(pField, strText);
    }

    // A click; the slot behind the button runs to its end inside it. A radio button takes
    // clicks only on its circle and caption, at its left end.
    static void Click(QAbstractButton* pButton)
    {
        ASSERT_NE(pButton, nullptr);
        ASSERT_TRUE(pButton->isEnabled()) << pButton->text().toStdString();
        if (qobject_cast<QRadioButton*>(pButton) != nullptr)
        {
            const int nMiddle = pButton->height() / 2;
            QTest::mouseClick(pButton, Qt::LeftButton, Qt::NoModifier, QPoint(nMiddle, nMiddle));
        }
        else
        {
            QTest::mouseClick(pButton, Qt::LeftButton);
        }
    }

    Lab lab;

private:
    std::vector<CIpv4Editor*> AddressFields() const
    {
        std::vector<CIpv4Editor*> vecFields;
        for (CIpv4Editor* pField : Panel()->findChildren<CIpv4Editor*>())
            vecFields.push_back(pField);
        std::sort(vecFields.begin(), vecFields.end(), [this](CIpv4Editor* a, CIpv4Editor* b) {
            return a->mapTo(Panel(), QPoint(0, 0)).y() < b->mapTo(Panel(), QPoint(0, 0)).y();
        });
        EXPECT_EQ(vecFields.size(), 3u);
        return vecFields;
    }

    std::unique_ptr<Lab::HostScope> m_pScope;
    CKestrel* m_pWindow = nullptr;
    std::unique_ptr<QSignalSpy> m_pRefreshes;
};

} // namespace paneltest
