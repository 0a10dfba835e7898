/*
 * Keeps the ordered event log and writes each event as one tab-separated line. add stamps every
 * event with a sequence number and the milliseconds since the Record was built, appends it,
 * mirrors it to the open file and wakes any waitFor callers. All members share one mutex. openFile
 * can be called at any time, because it first rewrites every event already held.
 */
#include "standin/record.h"

#include <cerrno>
#include <cstring>

namespace jc::standin {

const char* kindName(Event::Kind kind) {
  switch (kind) {
    case Event::Kind::Open: return "open";
    case Event::Kind::Gateway: return "gateway";
    case Event::Kind::Frame: return "frame";
    case Event::Kind::Partial: return "partial";
    case Event::Kind::Close: return "close";
    case Event::Kind::Http: return "http";
  }
  // Reached only for a value outside the listed kinds.
  return "?";
}

// Bytes from 0x80 upwards pass unchanged, so GBK or UTF-8 text stays readable. For example, byte
// 0x01 becomes "\x01" and a TAB becomes "\t".
std::string escapeField(std::string_view text) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += digits[c >> 4];
          out += digits[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

// seq TAB ms TAB kind TAB source TAB data                                    (tcp events)
// seq TAB ms TAB http TAB listener TAB method TAB target TAB cookie:… TAB referer:…
//     TAB user-agent:… TAB content-type:… TAB body:…                          (http)
std::string Event::line() const {
  // For example, seq 12 at 345.6784 ms gives "12\t345.678\t".
  char head[64];
  std::snprintf(head, sizeof head, "%llu\t%.3f\t", static_cast<unsigned long long>(seq), ms);
  std::string out = head;
  out += kindName(kind);
  out += '\t';
  out += escapeField(source);
  if (kind != Kind::Http) {
    out += '\t';
    out += escapeField(data);
    return out;
  }
  // A missing header yields an empty field, so every http line keeps the same columns.
  auto header = [this](const char* name) {
    auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  };
  out += '\t' + escapeField(method) + '\t' + escapeField(target);
  out += "\tcookie:" + escapeField(cookie);
  for (const char* name : {"referer", "user-agent", "content-type"})
    out += std::string("\t") + name + ":" + escapeField(header(name));
  out += "\tbody:" + escapeField(body);
  return out;
}

Record::Record() : start_(std::chrono::steady_clock::now()) {}

Record::~Record() {
  if (file_) std::fclose(file_);
}

void Record::add(Event event) {
  {
    std::lock_guard lock(mutex_);
    // The stamp is taken under the lock, so seq order matches both the events_ order and the file
    // order.
    event.seq = nextSeq_++;
    event.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_)
                   .count();
    if (file_) {
      std::string line = event.line();
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), file_);
      std::fflush(file_);
    }
    events_.push_back(std::move(event));
  }
  // Waiters are woken after the lock is released, and each one re-checks its predicate against the
  // new list.
  changed_.notify_all();
}

std::vector<Event> Record::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

bool Record::waitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                     std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  // The predicate runs under the lock. At the timeout, its last result is returned.
  return changed_.wait_for(lock, timeout, [&] { return pred(events_); });
}

void Record::clear() {
  std::lock_guard lock(mutex_);
  // nextSeq_ and the file are untouched, so later events continue the numbering and the file keeps
  // the cleared lines.
  events_.clear();
}

bool Record::openFile(const std::string& path, std::string* error) {
  // The file is opened before locking, and "w" truncates it. A failed open leaves the current file
  // in use.
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = f;
  // Events received before the file was opened are written first, so the file holds the whole
  // list.
  for (const Event& e : events_) {
    std::string line = e.line();
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), file_);
  }
  std::fflush(file_);
  return true;
}

}  // namespace jc::standin
