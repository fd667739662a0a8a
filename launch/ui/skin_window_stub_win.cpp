// Placeholder for the skinned window until its painter exists.
#include "skin_window_win.h"

namespace lumora {
namespace {

UIFrame* current_frame = nullptr;

// Supplies no images and a 0 x 0 window, so widgets built against it get null images and resolve
// their positions against zero size.
class NoImages : public SkinEnvironment {
 public:
  std::shared_ptr<SkinImage> LoadImage(const std::wstring&) override { return nullptr; }
  int WindowWidth() override { return 0; }
  int WindowHeight() override { return 0; }
};

}  // namespace

UIFrame* CurrentFrame() { return current_frame; }
void SetCurrentFrameRef(UIFrame* frame) { current_frame = frame; }
// Painting and mouse handling do nothing here; only the current-frame pointer is kept.
void Repaint() {}
void Relayout(UIFrame&) {}
void DropStaticLayer(UIFrame&) {}
void OnLeftButtonDown(int, int) {}
void OnRightButtonDown(int, int) {}
void OnMouseMove(int, int) {}
void OnMouseLeave() {}
void SetBeforePaint(std::function<void()>) {}
void SetAboutTextSource(std::function<std::wstring()>) {}
SkinEnvironment& MainSkinEnvironment() {
  static NoImages environment;
  return environment;
}

}  // namespace lumora
