#include "VisTexture.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "VisInternal.h"

// Paths are UTF-8 on every platform; on Windows stb converts them for _wfopen.
#define STBI_WINDOWS_UTF8
#define STB_IMAGE_IMPLEMENTATION
#if defined(_MSC_VER)
// The decoder is a third party's; /W4 /WX is for our own code.
#  pragma warning(push, 0)
#endif
#include <stb_image.h>
#if defined(_MSC_VER)
#  pragma warning(pop)
#endif

IVisTexture::IVisTexture(std::string path, bool generateMipMaps, bool keepInMemory,
                         VKL::EUsageFormat usage)
    : sourcePath_(std::move(path)),
      generateMipMaps_(generateMipMaps),
      keepInMemory_(keepInMemory),
      usage_(usage) {
  // Only regular files are probed: opening a FIFO would wait for a writer.
  std::error_code error;
  if (!sourcePath_.empty() && std::filesystem::is_regular_file(std::filesystem::u8path(sourcePath_), error)) {
    int width = 0, height = 0, channels = 0;
    if (stbi_info(sourcePath_.c_str(), &width, &height, &channels) == 1) {
      readable_ = true;
      width_ = width;
      height_ = height;
      channels_ = channels;
    }
  }
  ++zelhost::Live().textures;
}

IVisTexture::~IVisTexture() { --zelhost::Live().textures; }

IVisTexturePtr VisTextureFactory::CreateTextureFromFile(const char* path, bool generateMipMaps,
                                                        bool keepInMemory, VKL::EUsageFormat usage) {
  zelhost::MaybeFail(VisTestSupport::FailPoint::CreateTexture);
  return IVisTexturePtr(new IVisTexture(path ? path : "", generateMipMaps, keepInMemory, usage));
}
