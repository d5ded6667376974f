'use strict';
// Every user-facing text the service sends, in one place. The client shows
// "hata" texts on failures and "mesaj" texts on success as they are.

const T = {
  // request level
  badJson: 'Geçersiz JSON',
  badBody: 'Geçersiz istek',
  badContentType: 'İstek gövdesi JSON olmalı (Content-Type: application/json)',
  tooLarge: 'İstek çok büyük',
  notFound: 'Bulunamadı',
  badMethod: 'Bu yöntem desteklenmiyor',
  internal: 'Sunucu hatası',
  tooMany: 'Çok fazla deneme yapıldı, biraz sonra tekrar dene',

  // session
  unauthorized: 'Oturum geçersiz, lütfen tekrar giriş yap',
  badUsername: 'Kullanıcı adı 2-32 karakter olmalı; harf, rakam, nokta, tire ve alt çizgi kullanılabilir',
  badPassword: 'Şifre 6-128 karakter olmalı',
  notInvited: 'Bu kullanıcı adı davet listesinde yok',
  usernameTaken: 'Bu kullanıcı adı zaten kullanılıyor',
  registered: 'Hesap oluşturuldu',
  badLogin: 'Kullanıcı adı veya şifre hatalı',

  // friends
  unknownAction: 'Bilinmeyen işlem',
  userNotFound: 'Kullanıcı bulunamadı',
  selfRequest: 'Kendine arkadaşlık isteği gönderemezsin',
  alreadyFriends: 'Zaten arkadaşsınız',
  alreadyRequested: 'Arkadaşlık isteği zaten gönderildi',
  requestSent: 'Arkadaşlık isteği gönderildi',
  requestAccepted: 'Arkadaşlık isteği kabul edildi',
  noPendingRequest: 'Bu kullanıcıdan bekleyen bir arkadaşlık isteği yok',
  friendRemoved: 'Arkadaşlıktan çıkarıldı',
  requestRejected: 'Arkadaşlık isteği reddedildi',
  notFriendNorRequest: 'Bu kullanıcı arkadaşın değil ve senden bir istek beklemiyor',
  tooManyRequests: 'Bekleyen arkadaşlık isteği sınırına ulaştın',

  // servers and channels
  serverNotFound: 'Sunucu bulunamadı',
  ownerOnly: 'Bu işlemi yalnızca sunucu sahibi yapabilir',
  badServerName: 'Sunucu adı 1-50 karakter olmalı',
  badChannelName: 'Kanal adı 1-50 karakter olmalı',
  badMaxUsers: 'Kişi sınırı 1 ile 99 arasında bir tam sayı olmalı',
  ownerCannotLeave: 'Sunucu sahibi sunucudan ayrılamaz; sunucuyu silebilirsin',
  friendsOnlyInvite: 'Yalnızca arkadaşlarını davet edebilirsin',
  tooManyServers: 'Sahip olabileceğin sunucu sınırına ulaştın',
  tooManyChannels: 'Bu sunucunun kanal sınırına ulaşıldı',
  channelNotFound: 'Kanal bulunamadı',
  voiceChannelNotFound: 'Sesli kanal bulunamadı',
  serverCreated: 'Sunucu oluşturuldu',
  serverDeleted: 'Sunucu silindi',
  serverLeft: 'Sunucudan ayrıldın',
  channelAdded: 'Kanal eklendi',
  channelDeleted: 'Kanal silindi',
  voiceChannelAdded: 'Sesli kanal eklendi',
  voiceChannelDeleted: 'Sesli kanal silindi',
  channelCleared: 'Kanal temizlendi',
  alreadyMember: (name) => `${name} zaten bu sunucuda`,
  invited: (name) => `${name} davet edildi`,
  userMessagesCleared: (name) => `${name} kullanıcısının mesajları silindi`,

  // messages
  badChannelKey: 'Geçersiz kanal',
  noChannelAccess: 'Bu kanala erişimin yok',
  badMessage: 'Mesaj boş olamaz ve en fazla 4000 karakter olabilir',
  dmFriendsOnly: 'Yalnızca arkadaşlarına mesaj gönderebilirsin',

  // voice
  voiceFull: 'Sesli kanal dolu',

  // settings
  badSetting: (key) => `Geçersiz ayar: ${key}`,
  settingsSaved: 'Ayarlar kaydedildi',

  // version
  noVersion: 'Sürüm bilgisi yok',

  // admin
  adminDisabled: 'Yönetici anahtarı bu sunucuda tanımlı değil',
  adminKeyWrong: 'Yönetici anahtarı geçersiz',
  alreadyWhitelisted: (name) => `${name} zaten davet listesinde`,
  alreadyRegistered: (name) => `${name} zaten kayıtlı`,
  whitelisted: (name) => `${name} davet listesine eklendi`,
  userDeleted: (name) => `${name} silindi`,
  nameNotFound: (name) => `${name} bulunamadı`,
};

module.exports = T;
