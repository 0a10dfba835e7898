/*
 * Reads the deployment settings from an INI file over the values the object already holds. Each
 * missing key keeps the member's current value, so a partial file overrides only what it names. It
 * fails with a message only when the file can't be read or QSettings reports an error; absent keys
 * still return true.
 */
#include "shell/config.h"

#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace jc {

namespace {
// Returns the fallback when the key is absent and a trimmed string otherwise; a value split into a
// list is joined with "," without trimming.
std::string readString(QSettings& s, const char* key, const std::string& fallback) {
  QVariant v = s.value(key);
  if (!v.isValid()) return fallback;
  // QSettings splits values containing commas into lists; join them back.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(",").toStdString();
  return v.toString().trimmed().toStdString();
}
}  // namespace

bool DeploymentConfig::load(const std::string& path, std::string* error) {
  QFileInfo info(QString::fromStdString(path));
  if (!info.isFile() || !info.isReadable()) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  QSettings s(QString::fromStdString(path), QSettings::IniFormat);
  if (s.status() != QSettings::NoError) {
    if (error) *error = "cannot parse " + path;
    return false;
  }
  gatewayA = readString(s, "game/gatewayA", gatewayA);
  gatewayB = readString(s, "game/gatewayB", gatewayB);
  bool ok = false;
  int p = s.value("game/port", port).toInt(&ok);
  // A non-numeric port or one outside 1..65535, such as 70000, keeps the current port.
  if (ok && p > 0 && p < 65536) port = p;
  zoneHostPattern = readString(s, "game/zoneHostPattern", zoneHostPattern);
  gameWeb = readString(s, "web/gameWeb", gameWeb);
  gameWeb2 = readString(s, "web/gameWeb2", gameWeb2);
  resources = readString(s, "web/resources", resources);
  mobile = readString(s, "web/mobile", mobile);
  qqLogin = readString(s, "web/qqLogin", qqLogin);
  announcement = readString(s, "web/announcement", announcement);
  updateSite = readString(s, "web/updateSite", updateSite);
  shareIndex = readString(s, "web/shareIndex", shareIndex);
  // Keys links/download1 to links/download4 fill downloadLinks[0] to [3].
  for (int i = 0; i < 4; ++i) {
    std::string key = "links/download" + std::to_string(i + 1);
    downloadLinks[i] = readString(s, key.c_str(), downloadLinks[i]);
  }
  siteLink = readString(s, "links/site", siteLink);
  feedbackLink = readString(s, "links/feedback", feedbackLink);
  shareSubmitLink = readString(s, "links/shareSubmit", shareSubmitLink);
  dataDir = readString(s, "files/dataDir", dataDir);
  questionBankKey = readString(s, "keys/questionBank", questionBankKey);
  bossyToken = readString(s, "keys/bossyToken", bossyToken);
  farmHarvestToken = readString(s, "keys/farmHarvestToken", farmHarvestToken);
  farmScarecrowToken = readString(s, "keys/farmScarecrowToken", farmScarecrowToken);
  return true;
}

}  // namespace jc
