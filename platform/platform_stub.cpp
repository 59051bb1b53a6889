// Keeps a platform library non-empty while its folder has no sources yet.
namespace tarn_platform_detail { int unused_anchor = 0; }
