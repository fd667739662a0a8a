#include "browser_events.h"

#include "log.h"
#include "skin_mouse.h"

namespace lumora {
namespace {

// The text of the event's `position`th parameter (1-based, declaration
// order), or null when it is missing or not text.
const std::wstring* TextParam(const BrowserEventArgs& args, size_t position) {
  if (position == 0 || position > args.size()) return nullptr;
  const BrowserEventArg& arg = args[position - 1];
  return arg.isText ? &arg.text : nullptr;
}

void OnNewWindow(BrowserSharedState& shared, BrowserEventTarget& target,
                 BrowserEventOutcome& outcome) {
  if (!target.IeOpen()) return;
  // The status text is whatever the page last showed; only a web address
  // goes to Internet Explorer. Anything else would reach the shell as a
  // command, so the control opens such a window itself.
  if (!IsWebAddress(shared.lastStatusText)) {
    LogDebug(L"新窗口地址无效,由浏览器控件打开:" + shared.lastStatusText);
    return;
  }
  outcome.cancel = true;
  target.OpenUrl(shared.lastStatusText);
}

void OnDocumentComplete(const std::wstring& address, BrowserState& browser,
                        BrowserSharedState& shared, BrowserEventTarget& target) {
  LogDebug(L"页面加载完毕:" + address);
  const bool refresh = browser.refreshPending && shared.refreshAddress == address;
  browser.refreshPending = false;
  shared.refreshAddress.clear();
  if (refresh) {
    LogDebug(L"开始刷新页面:" + address);
    target.Navigate(address);
  }
  target.OnDocumentComplete(address);
}

}  // namespace

void RequestRefresh(BrowserState& browser, BrowserSharedState& shared,
                    const std::wstring& address) {
  browser.refreshPending = true;
  shared.refreshAddress = address;
}

BrowserEventOutcome DispatchBrowserEvent(int id, const BrowserEventArgs* args,
                                         BrowserState& browser, BrowserSharedState& shared,
                                         BrowserEventTarget& target) {
  BrowserEventOutcome outcome;
  if (!args) {
    outcome.status = BrowserEventStatus::kInvalidArgument;
    return outcome;
  }
  switch (id) {
    case kEventStatusTextChange:  // StatusTextChange(Text)
      if (const std::wstring* text = TextParam(*args, 1)) shared.lastStatusText = *text;
      break;
    case kEventTitleChange:  // TitleChange(Text)
      if (const std::wstring* title = TextParam(*args, 1)) target.OnTitleChanged(*title);
      break;
    case kEventBeforeNavigate2:  // BeforeNavigate2(pDisp, URL, Flags, ...)
      if (const std::wstring* address = TextParam(*args, 2)) target.OnBeforeNavigate(*address);
      break;
    case kEventNewWindow2:  // NewWindow2(ppDisp, Cancel)
      OnNewWindow(shared, target, outcome);
      break;
    case kEventDocumentComplete:  // DocumentComplete(pDisp, URL)
      if (const std::wstring* address = TextParam(*args, 2)) {
        OnDocumentComplete(*address, browser, shared, target);
      }
      break;
    default:
      break;
  }
  return outcome;
}

}  // namespace lumora
