// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/services/sync_status.h"

#include <gtest/gtest.h>

namespace pelmora {
namespace {

TEST(SyncStatusTest, ProgressTextsCountOnlyCountablePhases) {
  const struct {
    std::string language;
    SyncProgress progress;
    std::string text;
  } cases[] = {
      {"en", {SyncPhase::listing, 0, 0}, "Checking folder …"},
      {"en", {SyncPhase::reading, 0, 0}, "Verifying data …"},
      {"en", {SyncPhase::reading, 2, 5}, "Verifying data … 2 / 5"},
      {"en", {SyncPhase::merging, 0, 0}, "Merging changes …"},
      {"en", {SyncPhase::publishing, 1, 2}, "Uploading changes … 1 / 2"},
      {"en", {SyncPhase::saving, 0, 0}, "Saving locally …"},
      {"de", {SyncPhase::listing, 0, 0}, "Ordner wird geprüft …"},
      {"de", {SyncPhase::reading, 2, 5}, "Daten werden überprüft … 2 / 5"},
      {"de_DE.UTF-8", {SyncPhase::publishing, 1, 2}, "Änderungen werden hochgeladen … 1 / 2"},
      {"fr", {SyncPhase::listing, 0, 0}, "Vérification du dossier …"},
      {"fr", {SyncPhase::reading, 2, 5}, "Vérification des données … 2 / 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language + " " + c.text);
    EXPECT_EQ(syncProgressText(c.language, c.progress), c.text);
  }
}

TEST(SyncStatusTest, ProviderLabelsFollowTheConnectionKind) {
  const struct {
    std::string kind;
    std::string folderLabel;
    std::string provider;
    std::string providerInGerman;
    bool folder;
  } cases[] = {
      {"onedrive", "", "OneDrive", "OneDrive", false},
      {"googleDrive", "", "Google Drive", "Google Drive", false},
      {"dropbox", "", "Dropbox", "Dropbox", false},
      {"webdav", "Nextcloud · home", "Nextcloud", "Nextcloud", false},
      {"webdav", "server", "WebDAV", "WebDAV", false},
      {"bookmark", "", "Files / folder", "Dateien / Ordner", true},
      {"tree", "", "Files / folder", "Dateien / Ordner", true},
      {"directory", "/x", "Files / folder", "Dateien / Ordner", true},
      {"ftp", "", "Shared folder", "Geteilter Ordner", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const ConnectionRecord record{{"kind", c.kind}};
    EXPECT_EQ(storageProviderLabel("en", record, c.folderLabel), c.provider);
    EXPECT_EQ(storageProviderLabel("de", record, c.folderLabel), c.providerInGerman);
    EXPECT_EQ(isFolderConnection(&record), c.folder);
  }
  EXPECT_FALSE(isFolderConnection(nullptr));
  EXPECT_EQ(storageProviderLabel("fr", ConnectionRecord{{"kind", "directory"}}, ""),
            "Fichiers / dossier");
}

TEST(SyncStatusTest, TooltipsInTheirDecisionOrder) {
  const struct {
    bool syncing;
    bool failed;
    bool unsynced;
    std::string en;
    std::string de;
    std::string fr;
  } cases[] = {
      {true, true, true, "Syncing in the background …", "Synchronisierung im Hintergrund …",
       "Synchronisation en arrière-plan …"},
      {false, true, false, "Sync pending. You can keep editing locally.",
       "Synchronisierung ausstehend. Lokales Weiterarbeiten ist möglich.",
       "Synchronisation en attente. Vous pouvez continuer à modifier en local."},
      {false, false, false, "Sync now", "Jetzt synchronisieren", "Synchroniser"},
      {false, false, true, "Saved locally · Sync pending",
       "Lokal gespeichert · Synchronisierung ausstehend",
       "Enregistré localement · Synchronisation en attente"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.en);
    EXPECT_EQ(syncTooltip("en", c.syncing, c.failed, c.unsynced), c.en);
    EXPECT_EQ(syncTooltip("de", c.syncing, c.failed, c.unsynced), c.de);
    EXPECT_EQ(syncTooltip("fr", c.syncing, c.failed, c.unsynced), c.fr);
  }
}

TEST(SyncStatusTest, AStoredWebDavFailureGetsTheTranslatedSentenceAndStaysAsStored) {
  const std::string stored = "WebDAV [keychain.unavailable]";
  EXPECT_EQ(workspaceErrorText("en", stored),
            "WebDAV connection failed. Check the folder address, login details and server "
            "availability.\n" +
                stored);
  EXPECT_EQ(workspaceErrorText("de", stored),
            "WebDAV-Verbindung fehlgeschlagen. Ordneradresse, Anmeldedaten und Erreichbarkeit "
            "des Servers prüfen.\n" +
                stored);
  EXPECT_EQ(workspaceErrorText("fr", stored),
            "Échec de la connexion WebDAV. Vérifiez l’adresse du dossier, les identifiants et la "
            "disponibilité du serveur.\n" +
                stored);
  EXPECT_EQ(workspaceErrorText("de", "Format: Workspace checksum mismatch"),
            "Format: Prüfsumme des Arbeitsbereichs stimmt nicht")
      << "other stored failure texts are shown in the window's language";
}

}  // namespace
}  // namespace pelmora
