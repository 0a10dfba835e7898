#pragma once
// Pet icons: a cache folder in the user's cache directory, filled from the game's resource
// server, and the conversion of a downloaded PNG into the JPEG the picture boxes show.
#include <string>
#include <string_view>
#include <vector>

namespace jc {

// The cache folder: $XDG_CACHE_HOME/jcgj/icons (or ~/.cache/jcgj/icons), unless set.
std::string iconCacheDir();
// Tests point the cache elsewhere; empty restores the default.
void setIconCacheDir(const std::string& dir);
// "<cache>/<number>.jpg"; empty when `number` is not 1-10 decimal digits.
std::string iconCachePath(std::string_view number);

// A cached file of fewer than this many bytes is fetched again.
inline constexpr std::size_t kMinCachedIcon = 100;

// The icon of pet species `number` (3-digit text): the cached bytes, or else downloaded from
// "<resources>/res/combat/icons/<number>-.png" and cached. Empty when the download fails or
// is not a PNG. Blocks (pumping events on the GUI thread) while downloading.
std::string fetchIcon(std::string_view number);
// The same from the resource server at `resources` (a worker takes the address when it starts).
std::string fetchIcon(std::string_view number, const std::string& resources);

// PNG bytes to a colour JPEG (quality 1-100), in memory; empty when the input is not a PNG.
// Transparent parts are laid on white. Every picture a control shows goes through here.
std::string prepareForDisplay(std::string_view png, int quality = 75);

// PNG layers drawn one above the other from (0, 0) on white, in the order given, as one JPEG
// as large as the largest layer, with its leftmost `cropLeft` columns cut off (a picture box
// placed that far left of its frame). Layers that are not PNGs are left out; empty when none is.
std::string composeLayers(const std::vector<std::string>& pngs, int cropLeft = 0, int quality = 75);

// Whether a server-given id can name a resource picture: one to ten decimal digits, so it
// never makes a path of its own.
bool isResourceId(std::string_view id);

// A picture of the resource server by its path and query ("/res/item/12.png?v=3"), downloaded
// without the icon cache and converted in memory; empty when the path does not start with "/",
// the download fails or it is not a PNG. Blocks (pumping events on the GUI thread).
std::string fetchResourcePicture(std::string_view pathAndQuery, int quality = 75);
// The same from the resource server at `resources` (a worker takes the address when it starts).
std::string fetchResourcePicture(std::string_view pathAndQuery, const std::string& resources,
                                 int quality = 75);

}  // namespace jc
