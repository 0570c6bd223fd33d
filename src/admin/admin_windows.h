#pragma once

#include <QPointer>
#include <cstdint>

#include "admin/pending_queue.h"
#include "admin/proxy_users.h"
#include "admin/queue_clearance.h"
#include "admin/tarn_options.h"

class QWidget;

namespace stockade {

class Session;
class StockadeClearanceWindow;
class StockadeProxyWindow;
class StockadeSummaryWindow;
class TarnOptionsWindow;

// The main window's commands that open the administration windows. Each window object is made on
// its first opening and kept for the rest of the process, so its sort memory carries over to the
// next opening.
class AdminWindows {
 public:
  AdminWindows(Session& session, QWidget* owner);
  ~AdminWindows();
  AdminWindows(const AdminWindows&) = delete;
  AdminWindows& operator=(const AdminWindows&) = delete;

  // "&Display pending documents" (F7) and "Pending documemts by matter".
  void MNStockadeDisplayRows_Click();
  void MNStockadeDisplayMatterRows_Click();
  // "Set Security Clearances".
  void MNStockadeClearance_Click();
  // "Set Proxy &Users" (F11): the proxy users of a chosen library that has TARN_PROXY.
  void MNStockadeProxy_Click();
  // "Display Current DM Settings".
  void MNTarnOptions_Click();

  // The windows, once opened.
  StockadeSummaryWindow* SummaryWindow() const;
  StockadeClearanceWindow* ClearanceWindow() const;
  StockadeProxyWindow* ProxyWindow() const;
  TarnOptionsWindow* OptionsWindow() const;
  PendingQueue& Summary() { return m_summary_logic; }
  QueueClearance& Clearance() { return m_clearance_logic; }
  ProxyUsers& Proxy() { return m_proxy_logic; }
  TarnOptions& Options() { return m_options_logic; }

 private:
  void DisplayRows(std::int32_t summary_by_matter);

  Session& m_session;
  QWidget* m_owner;
  // The logic outlives its window: the windows are children of the owner, and deleted here
  // should the owner outlive this object.
  PendingQueue m_summary_logic;
  QueueClearance m_clearance_logic;
  ProxyUsers m_proxy_logic;
  TarnOptions m_options_logic;
  QPointer<StockadeSummaryWindow> m_summary;
  QPointer<StockadeClearanceWindow> m_clearance;
  QPointer<StockadeProxyWindow> m_proxy;
  QPointer<TarnOptionsWindow> m_options;
};

}  // namespace stockade
