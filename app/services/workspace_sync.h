// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/models/notebook.h"
#include "app/services/shared_folder.h"
#include "app/services/sync_status.h"
#include "toolkit/clock.h"
#include "toolkit/task.h"
#include "toolkit/value.h"

namespace pelmora {

// Exchanges the notebook with a shared folder. Each device only adds uniquely named files: a
// data packet "pm-data-<sha256>-<uuid>.json" holding what the folder lacked, then its empty ready
// marker "pm-ready-<sha256>-<uuid>.json"; readers read only packets whose marker exists and
// verify the hash in the name. The folder's identity is "pelmora-workspace.json".
//
// A successful exchange keeps a cache (connection key, combined notebook, known markers) so that
// exchanges within 15 minutes of the last full one read only new packets. Every failure clears
// the cache and reaches the caller unchanged; the caller's notebook is never touched. Heavy
// notebook work runs through notebookJob. Not safe for overlapping exchanges; main thread only;
// `clock` must outlive the object.
class WorkspaceSync {
 public:
  using ProgressCallback = std::function<void(const SyncProgress&)>;

  static constexpr std::string_view markerName = "pelmora-workspace.json";
  static constexpr std::string_view markerFormat = "app.tarvo.pelmora.workspace";
  static constexpr std::chrono::minutes cacheWindow{15};
  // A data packet that fails its checks (not a regular file, over the size limit, checksum,
  // undecodable) in every exchange that reads it for this long is set aside: the exchanges go on
  // without it and never read it again while its name and size stay the same. The wait keeps a
  // file that a sync client is still delivering from being taken for a damaged one. Until then
  // the packet's failure ends the exchange, as every failure does.
  static constexpr std::chrono::minutes setAsideAfter{10};

  // What preparePublication yields: the combined notebook and its encoding, and the packet
  // bytes with their hash when something is to be published.
  struct Publication {
    Notebook combined;
    std::string encoded;
    std::optional<std::string> packet;
    std::string hash;
  };

  explicit WorkspaceSync(Clock& clock);

  // Lists the folder and yields its workspace id, creating the marker when the folder is empty
  // (hidden entries and desktop clutter do not count).
  Task<std::string> identify(SharedFolder& folder);
  // One exchange with `folder` for `workspaceId`, starting from `notebook`; yields the folder's
  // content merged with it. `incremental` lets it use the cache.
  Task<Notebook> exchange(SharedFolder& folder, std::string workspaceId, Notebook notebook,
                          ProgressCallback onProgress, bool incremental);
  void clearCache();

  // Number of ready markers known from the last successful exchange (0 when the cache is empty).
  std::size_t knownReadyCount() const { return _knownReady.size(); }
  // The data packets set aside in the folder of the last exchange, by name. The record is kept in
  // memory only, apart from the cache, so that failed exchanges (which clear the cache) count
  // towards setting a packet aside; an exchange with another folder or workspace starts it anew.
  std::vector<std::string> setAsidePackets() const;
  // The record of failing and set-aside packets as a value, so that the device can keep it across
  // starts (the ten minutes would otherwise begin anew each time, and a program that syncs once
  // per start would never set a packet aside), and its restoration. A record that is not one of
  // these values is ignored; a record of another folder or workspace is dropped by the next
  // exchange.
  Value failureRecord() const;
  bool hasFailures() const { return !_suspects.empty(); }
  void restoreFailureRecord(const Value& record);

  // --- the pure steps, public for tests and tools; safe on any thread ----------------------
  // Whether an entry may sit in a folder that is still to become a workspace: hidden entries
  // (sync clients and desktops keep them there), "desktop.ini" and "Thumbs.db".
  static bool ignoredWhenEmpty(std::string_view name);
  // The bytes of a data packet around a canonical notebook text.
  static std::string packetText(std::string_view canonicalNotebook, std::string_view workspaceId);
  // A data packet as read from the folder, with the hash its ready marker names.
  struct Packet {
    std::string bytes;
    std::string hash;
  };
  // Verifies one packet (size, hash, JSON object, workspace) and decodes its notebook; none when
  // the packet is intact but belongs to another workspace (left behind by a device whose
  // workspace marker lost a race).
  static std::optional<Notebook> decodePacket(const Packet& packet, const std::string& workspaceId);
  static Publication preparePublication(const Notebook& remote, const Notebook& local,
                                        const std::string& workspaceId, bool folderHasNoReady);

 private:
  // A data packet to read and the hash its ready marker names.
  struct PacketName {
    std::string data;
    std::string hash;
  };
  // The packets read, decoded into notebooks still to be merged, and their size in bytes.
  struct PacketsRead {
    std::vector<Notebook> parts;
    std::size_t bytes = 0;
  };

  // Decodes `packets` in order (decodePacket), failing with the first packet's failure, and
  // merges them at once (Notebook::mergeAll, with the result and failures of a pairwise merge);
  // the revisions come with their canonical text written. Any thread.
  // `names` are the packets' file names, which a DamagedPacket failure carries.
  struct Batch {
    std::vector<Packet> packets;
    std::vector<std::string> names;
  };
  static Notebook _decodeBatch(const Batch& read, const std::string& workspaceId);

  Task<std::string> _identify(SharedFolder& folder, std::vector<std::string> names,
                              bool allowCreate);
  Task<Notebook> _exchange(SharedFolder& folder, std::string workspaceId, Notebook notebook,
                           ProgressCallback onProgress, bool incremental);
  // Reads `toRead` in batches and decodes each (on workers beside the reading when there are
  // several batches and cores), calling `onPacket` once for every packet decoded, in order. The
  // first failure in batch order is raised once nothing is left running.
  static Task<PacketsRead> _readPackets(SharedFolder& folder, std::vector<PacketName> toRead,
                                        std::string workspaceId, std::function<void()> onPacket);

  // A data packet whose checks failed: its size then, since when it has failed in every exchange
  // that read it, and whether it is set aside.
  struct Suspect {
    std::optional<std::uint64_t> size;
    std::chrono::system_clock::time_point since;
    bool setAside = false;
  };
  // Records that the data packet `name` failed its checks now; true when it is set aside.
  Task<bool> _recordFailure(SharedFolder& folder, std::string name);
  // Forgets set-aside packets that are gone or have changed size since.
  Task<void> _reviewSetAside(SharedFolder& folder);

  Clock& _clock;
  std::string _suspectsKey;
  std::map<std::string, Suspect> _suspects;
  std::optional<std::string> _cachedKey;
  std::shared_ptr<const std::string> _cachedBase;
  std::vector<std::string> _knownReady;
  std::optional<std::chrono::system_clock::time_point> _lastFullExchange;
};

}  // namespace pelmora
