#!/bin/sh
# Makes the conversation assets under assets/program: emoticon pictures, themes, the chat
# banner and sound effects (make_conversation_assets.cpp), and the spoken sounds (espeak-ng,
# resampled with sox). The results are committed; run this only to make them again.
# Needs: g++, Qt 6 development files, espeak-ng, sox.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
out="$here/program"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in g++ pkg-config espeak-ng sox; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$0: $tool is missing (apt-get install espeak-ng sox)" >&2; exit 1; }
done

g++ -std=c++20 -O2 -fPIC -o "$work/gen" "$here/make_conversation_assets.cpp" \
  $(pkg-config --cflags --libs Qt6Gui)
"$work/gen" "$out"

# Spoken sounds: file, voice, speed (words a minute), pitch (0-99), text.
speak() {
  file=$1 voice=$2 speed=$3 pitch=$4 text=$5
  espeak-ng -v "$voice" -s "$speed" -p "$pitch" -w "$work/raw.wav" "$text"
  # 8 kHz 16-bit mono, leading and trailing silence cut, levelled.
  sox "$work/raw.wav" -r 8000 -b 16 -c 1 "$out/Sounds/$file" \
    silence 1 0.02 0.5% reverse silence 1 0.02 0.5% reverse norm -1
}

speak overhead.wav en-us+m3 150 45 "Whoosh. That went right over your head."
speak moan.wav     en-us+f4 80 30 "Mmmmmm. Ohhhh."
speak yehaw.wav    en-us+m7 170 80 "Yee haw!"
speak wee.wav      en-us+f2 110 99 "Weeeeeee!"
speak completed.wav en-us+f3 150 50 "Completed."
speak goodbye.wav  en-us+f3 150 55 "Goodbye!"
speak ahem.wav     en-us+m1 120 30 "Ahem."
speak bighug.wav   en-us+f2 150 70 "Big hug!"
speak biteme.wav   en-us+m3 150 40 "Bite me."
speak blahblah.wav en-us+m2 190 50 "Blah, blah, blah."
speak coffee.wav   en-us+m1 120 25 "I need coffee."
speak freak.wav    en-us+f3 170 70 "You're freaking me out!"
speak ggp.wav      en-us+m3 200 60 "I gotta go pee!"
speak giggle.wav   en-us+f2 220 99 "hee hee hee hee hee"
speak huh.wav      en-us+m3 120 55 "Huh?"
speak leak.wav     en-us+m1 160 40 "Got to take a leak."
speak neener.wav   en-us+f2 170 90 "Neener neener!"
speak ohmy.wav     en-us+f4 110 60 "Oh my!"
speak ohyes.wav    en-us+f4 110 50 "Oh yes."
speak sugah.wav    en-us+f3 130 60 "See ya later, sugah."
speak tazlaugh.wav en-us+m1 120 5 "Mwa ha ha ha ha haaa!"
speak wetkiss.wav  en-us+f2 140 70 "Mwah! A big wet kiss."
speak wowman.wav   en-us+m3 110 40 "Wow, man."
speak yadayada.wav en-us+f3 200 60 "Yada yada yada."
speak yahrite.wav  en-us+m2 110 35 "Yeah, right."
speak gitrdone.wav en-us+m7 160 45 "Git 'er done!"
speak yesdear.wav  en-us+m1 90 20 "Yes, dear."
speak arroused.wav en-us+f4 100 45 "Ooh. I'm aroused."
speak sexornot.wav en-us+f3 140 60 "Sex, or not?"
speak ohahoh.wav   en-us+f4 90 55 "Ohhh. Ahhh."
speak beatme.wav   en-us+f3 140 55 "Beat me, bite me."

echo "conversation assets written to $out"
