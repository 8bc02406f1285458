#pragma once
// Helpers of the main-window tests: the window program in a lab of simulated cameras, its
// widgets found as a user finds them (by their shown texts), and what the cameras heard.
#include <functional>
#include <memory>
#include <set>
#include <string>

#include <QString>
#include <QStringList>

#include "Lab.h"

class CKestrel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace guilab {

using kestrel::lab::CameraSettings;
using kestrel::lab::Lab;

// A camera of the lab with the settings the tests care about; reset and reconnect offered.
CameraSettings Camera(const std::string& mac, const std::string& ip, const std::string& mask = "255.255.255.0");

// DISCOVERY commands among the datagrams that a camera group received.
int DiscoveryCount(Lab& lab, int group);

// The device tree of the window, and its items as shown: one line per item, indented by two
// spaces per level ("System", "  eth0(...)", "    SimCam-GE(...)").
QTreeWidget* Tree(CKestrel* pWindow);
QStringList TreeLines(CKestrel* pWindow);
// Number of camera items (third level) in the tree.
int CameraItems(CKestrel* pWindow);
// The first item whose text starts with strStart, or null.
QTreeWidgetItem* TreeItem(CKestrel* pWindow, const QString& strStart);
// Clicks an item as a user does; returns false when it is not on screen.
bool ClickTreeItem(CKestrel* pWindow, QTreeWidgetItem* pItem);

// The panel's push button that shows the text of this source text (translated as the
// program translates it).
QPushButton* PanelButton(CKestrel* pWindow, const char* pSource);
// The property table (the widget below the tree).
QWidget* PropertyTable(CKestrel* pWindow);

// Tasks of this process and the targets of its open descriptors.
int ThreadCount();
std::multiset<std::string> OpenDescriptors();

// Runs Kestrel's start-up on this process's application, as its main does, until the event
// loop returns: fnAfterFirstRefresh runs from the event loop once the first refresh has
// ended (the window as argument), and is expected to end the program (close the window). The
// run is bounded: after boundMs the event loop is ended with code -99. Returns the exit code.
int RunKestrel(const std::function<void(CKestrel*)>& fnAfterFirstRefresh, int boundMs = 60000);

} // namespace guilab
