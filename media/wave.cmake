# The wave components: the recorder's ring of buffers and the player's ring of slots.
set(kiv_wav_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(kivmediawave STATIC
  ${kiv_wav_dir}/WavCommon.cpp ${kiv_wav_dir}/WavCommon.h
  ${kiv_wav_dir}/WavRecorder.cpp ${kiv_wav_dir}/WavRecorder.h
  ${kiv_wav_dir}/WavPlayer.cpp ${kiv_wav_dir}/WavPlayer.h)
kiv_target_defaults(kivmediawave)
target_link_libraries(kivmediawave PUBLIC kivplatformwave Qt6::Core Qt6::Multimedia)
