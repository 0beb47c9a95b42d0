/*
 * Keeps the process-wide switches and object counts through which tests provoke failures and look
 * for leaks. Setters in VisTestSupport write atomics that the library reads through the zelhost
 * functions. The settings last until they are changed, so a test must reset them before the next
 * one.
 */
#include "VisTestSupport.h"

#include <stdexcept>

#include "VisInternal.h"

namespace zelhost {

namespace {
std::atomic<bool> noMaterial{false};
std::atomic<bool> noGraphicMaterial{false};
std::atomic<VisTestSupport::CallObserver> callObserver{nullptr};
std::atomic<int> failPoint{static_cast<int>(VisTestSupport::FailPoint::None)};
}  // namespace

LiveCounters& Live() {
  // Created on first use, so it is ready even for objects built during static initialisation.
  static LiveCounters counters;
  return counters;
}

bool ModelYieldsNoMaterial() { return noMaterial.load(); }

bool WrapperYieldsNoGraphicMaterial() { return noGraphicMaterial.load(); }

void MaybeFail(VisTestSupport::FailPoint point) {
  // The observer is loaded once, so it cannot become null between test and call. It runs before
  // the throw and therefore also sees the call that fails.
  if (const VisTestSupport::CallObserver observer = callObserver.load()) observer(point);
  // None is the disarmed value; without the first test, passing None would throw whenever nothing
  // is armed.
  if (point != VisTestSupport::FailPoint::None && failPoint.load() == static_cast<int>(point)) {
    throw std::runtime_error("visualization stand-in: injected failure");
  }
}

}  // namespace zelhost

namespace VisTestSupport {

LiveObjects GetLiveObjects() {
  // Each counter is read separately, so the figures form one consistent picture only while no
  // other thread creates or destroys objects.
  const zelhost::LiveCounters& live = zelhost::Live();
  LiveObjects objects;
  objects.factories = live.factories.load();
  objects.materials = live.materials.load();
  objects.graphicMaterials = live.graphicMaterials.load();
  objects.applications = live.applications.load();
  objects.textures = live.textures.load();
  return objects;
}

void SetModelYieldsNoMaterial(bool on) { zelhost::noMaterial.store(on); }

void SetWrapperYieldsNoGraphicMaterial(bool on) { zelhost::noGraphicMaterial.store(on); }

void SetFailPoint(FailPoint point) { zelhost::failPoint.store(static_cast<int>(point)); }

void SetCallObserver(CallObserver observer) { zelhost::callObserver.store(observer); }

}  // namespace VisTestSupport
