# The wave audio layer: the interface with the Qt Multimedia backend, and the scripted fake
# that tests and benchmarks drive with their own clock.
set(kiv_wave_dir ${CMAKE_CURRENT_LIST_DIR})
add_library(kivplatformwave STATIC
  ${kiv_wave_dir}/WaveAudio.cpp ${kiv_wave_dir}/WaveAudio.h
  ${kiv_wave_dir}/WaveAudioQt.cpp ${kiv_wave_dir}/WaveAudioQt.h
  ${kiv_wave_dir}/WaveConvert.cpp ${kiv_wave_dir}/WaveConvert.h)
kiv_target_defaults(kivplatformwave)
target_link_libraries(kivplatformwave PUBLIC Qt6::Core Qt6::Multimedia)

add_library(kivplatformwavefake STATIC
  ${kiv_wave_dir}/WaveAudioFake.cpp ${kiv_wave_dir}/WaveAudioFake.h)
kiv_target_defaults(kivplatformwavefake)
target_link_libraries(kivplatformwavefake PUBLIC kivplatformwave Qt6::Core)
