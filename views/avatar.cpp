// The character's avatar: nine layers from the resource server drawn as one picture in the
// main window, once per run, followed by a move to map 144 and a fresh backpack page.
#include "views/avatar.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/session.h"
#include "session/chat_teleport.h"
#include "session/flags.h"
#include "session/web.h"
#include "shell/clock.h"
#include "shell/runtime.h"
#include "views/icons.h"
#include "views/pets.h"

namespace jc {

namespace {

// Bottom to top; layers 9 and 8 lie under the others.
constexpr std::array<int, 9> kDrawOrder{9, 8, 1, 2, 3, 4, 5, 6, 7};
// The picture box sits this far left of its frame.
constexpr int kLeftEdge = -30;


}  // namespace

std::string avatarLayerPath(int layer, std::string_view id) {
  return "/res/avatar/" + std::to_string(layer) + "/" + std::string(id) + "_big.png";
}

void loadAvatar() {
  const std::array<std::string, 9> ids = sessionState().session.read([](const Session& s) { return s.avatarIds; });
  const std::string resources = runtime().config.resources;
  std::array<std::string, 9> images;
  for (int i = 1; i <= 9; ++i) {
    const std::string& id = ids[std::size_t(i - 1)];
    // An id the page did not give as digits names no picture.
    if (isResourceId(id)) images[std::size_t(i - 1)] = webRequest(resources + avatarLayerPath(i, id));
  }
  sessionState().session.update([&](Session& s) { s.avatarImages = images; });

  std::vector<std::string> layers;
  for (int layer : kDrawOrder) layers.push_back(images[std::size_t(layer - 1)]);
  std::string picture = composeLayers(layers, -kLeftEdge);
  mainForm().update(kAvatarBox, [&](ControlState& s) { s.picture = std::move(picture); });

  sessionState().session.update([](Session& s) {
    s.avatarIds = {};
    s.avatarImages = {};
  });
  Model& model = runtime().model;
  if (model.hasForm(kBackpackForm) && model.form(kBackpackForm).state().exists)
    model.form(kBackpackForm).setVisible(false);
  mainForm().setVisible(false);
  mainForm().setVisible(true);
  teleport(144);
  delayMs(1000);
  requestBackpackPage();
}

void installAvatar(Runtime& rt) {
  rt.model.form(kMainForm).declare({{kAvatarBox, Kind::Picture, "人物信息"}});
  updateStatusHooks([](StatusHooks& h) { h.loadAvatar = loadAvatar; });
}

}  // namespace jc
