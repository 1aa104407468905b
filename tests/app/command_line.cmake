# Runs the program's commands as the operator would, and checks their results.
# Called by CTest with -DDORUDI=<program> -DWORK=<scratch folder>.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(failures 0)

macro(expect what)
  if(${ARGN})
    message(STATUS "ok: ${what}")
  else()
    message(SEND_ERROR "FAILED: ${what}")
  endif()
endmacro()

macro(run_dorudi)
  execute_process(COMMAND "${DORUDI}" ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
endmacro()

# init makes an encrypted database with the eleven tables, and refuses a second time.
run_dorudi(init --home "${WORK}/home")
expect("init succeeds" rc EQUAL 0)
file(READ "${WORK}/home/tvn.mdb" head LIMIT 15)
expect("database does not start with the SQLite header" NOT head STREQUAL "SQLite format 3")
foreach(folder Backup RoomImage Documents Documents/Receipts Documents/Applications Documents/Settlements Documents/Expo)
  expect("folder ${folder}" IS_DIRECTORY "${WORK}/home/${folder}")
endforeach()
expect("splash picture" EXISTS "${WORK}/home/slogo.png")
file(READ "${WORK}/home/Settings.ini" ini)
expect("Settings.ini names the database" ini MATCHES "DataPath=${WORK}/home/tvn.mdb")
file(SIZE "${WORK}/home/tvn.mdb" before)
run_dorudi(init --home "${WORK}/home")
expect("second init refused" NOT rc EQUAL 0)
file(SIZE "${WORK}/home/tvn.mdb" after)
expect("second init leaves the database" before EQUAL after)

find_program(SQLCIPHER sqlcipher)
if(SQLCIPHER)
  execute_process(COMMAND "${SQLCIPHER}" "${WORK}/home/tvn.mdb"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/list_tables_right_key.sql"
    RESULT_VARIABLE rc OUTPUT_VARIABLE tables ERROR_VARIABLE err)
  string(REGEX MATCHALL "[A-Za-z]+" names "${tables}")
  list(LENGTH names count)
  expect("sqlcipher with the key lists eleven tables (${tables})" count EQUAL 11)
  execute_process(COMMAND "${SQLCIPHER}" "${WORK}/home/tvn.mdb"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/list_tables_wrong_key.sql"
    RESULT_VARIABLE rc OUTPUT_VARIABLE tables ERROR_VARIABLE err)
  expect("sqlcipher with a wrong key fails" NOT rc EQUAL 0 OR err MATCHES "not a database")
endif()

# Amount in words.
run_dorudi(words 12345)
expect("words" out STREQUAL "Rupees Twelve Thousand Three Hundred Fourty Five Only.\n")
run_dorudi(words twelve)
expect("words refuses text" NOT rc EQUAL 0)

# Backup container round trip, and a failed decode leaves OUT alone.
file(WRITE "${WORK}/plain.txt" "abracadabra, the house of beds, abracadabra\n")
run_dorudi(he3 encode "${WORK}/plain.txt" "${WORK}/plain.tvn")
expect("he3 encode" rc EQUAL 0)
file(READ "${WORK}/plain.tvn" magic LIMIT 4 HEX)
expect("container starts HE3 and a carriage return" magic STREQUAL "4845330d")
run_dorudi(he3 decode "${WORK}/plain.tvn" "${WORK}/back.txt")
expect("he3 decode" rc EQUAL 0)
file(READ "${WORK}/back.txt" back)
expect("round trip" back STREQUAL "abracadabra, the house of beds, abracadabra\n")
file(WRITE "${WORK}/keep.txt" "keep me")
run_dorudi(he3 decode "${WORK}/plain.txt" "${WORK}/keep.txt")
expect("decode of a non-container fails" NOT rc EQUAL 0)
expect("its message names the cause" err MATCHES "identification string not found")
file(READ "${WORK}/keep.txt" kept)
expect("OUT untouched" kept STREQUAL "keep me")
run_dorudi(he3 encode "${WORK}/none" "${WORK}/none.tvn")
expect("encode of a missing file fails" NOT rc EQUAL 0 AND NOT EXISTS "${WORK}/none.tvn")

# Scrambling with the house's key.
run_dorudi(scramble "${WORK}/plain.txt" "${WORK}/scr.bin" --home "${WORK}/home")
expect("scramble" rc EQUAL 0)
file(READ "${WORK}/scr.bin" scr)
expect("scrambled differs" NOT scr STREQUAL "abracadabra, the house of beds, abracadabra\n")
run_dorudi(unscramble "${WORK}/scr.bin" "${WORK}/unscr.txt" --home "${WORK}/home")
file(READ "${WORK}/unscr.txt" unscr)
expect("unscramble restores" unscr STREQUAL "abracadabra, the house of beds, abracadabra\n")

# A folder without Settings.ini has no key of its own: said, not guessed.
file(MAKE_DIRECTORY "${WORK}/nohouse")
run_dorudi(scramble "${WORK}/plain.txt" "${WORK}/nokey.bin" --home "${WORK}/nohouse")
expect("scramble without Settings.ini fails" NOT rc EQUAL 0 AND NOT EXISTS "${WORK}/nokey.bin")
expect("and says so (${err})" err MATCHES "No Settings.ini in .*nohouse")

# Only ordinary files are taken, and the message names the input.
run_dorudi(scramble /dev/zero "${WORK}/zero.out" --home "${WORK}/home")
expect("/dev/zero is refused" NOT rc EQUAL 0 AND NOT EXISTS "${WORK}/zero.out")
expect("its message names the input (${err})" err MATCHES "^/dev/zero cannot be used" AND NOT err MATCHES "zero.out")
find_program(MKFIFO mkfifo)
if(MKFIFO)
  execute_process(COMMAND "${MKFIFO}" "${WORK}/pipe")
  execute_process(COMMAND "${DORUDI}" unscramble "${WORK}/pipe" "${WORK}/pipe.out" --home "${WORK}/home"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 60)
  expect("a pipe is refused at once (${rc})" rc EQUAL 1 AND err MATCHES "not an ordinary file")
endif()

run_dorudi(frobnicate)
expect("unknown command fails" NOT rc EQUAL 0)

# A demonstration house, filled through the program's own admission logic.
run_dorudi(init --home "${WORK}/demo" --demo)
expect("init --demo" rc EQUAL 0)
if(SQLCIPHER)
  execute_process(COMMAND "${SQLCIPHER}" "${WORK}/demo/tvn.mdb"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/count_demo_rows.sql"
    RESULT_VARIABLE rc OUTPUT_VARIABLE counts ERROR_VARIABLE err)
  string(STRIP "${counts}" counts)
  expect("demo: 45 beds, 32 tenants (one settled), 32 rent schedules, 14 free, 1 notice, 1 pre-booking, 1 settlement (${counts})"
         counts STREQUAL "45|32|32|14|1|1|1")
endif()

# The demonstration house's first day's run sends nothing: no gateway is set, and nothing is owed a message.
run_dorudi(init --home "${WORK}/demo-day" --demo)
expect("init --demo for the day's run" rc EQUAL 0)
run_dorudi(daily --home "${WORK}/demo-day")
expect("the demonstration house's day runs (${out}${err})" rc EQUAL 0)
if(SQLCIPHER)
  execute_process(COMMAND "${SQLCIPHER}" "${WORK}/demo-day/tvn.mdb"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/count_outbox_rows.sql"
    RESULT_VARIABLE rc OUTPUT_VARIABLE outbox ERROR_VARIABLE err)
  string(STRIP "${outbox}" outbox)
  expect("the demonstration house's outbox is empty after its first day (${outbox})" outbox STREQUAL "0")
endif()

# Backups of the demonstration house as a scheduler takes them, and a recovery without a display.
run_dorudi(backup --home "${WORK}/demo")
expect("backup into the day's file" rc EQUAL 0)
file(GLOB daily "${WORK}/demo/Backup/*.tvn")
list(LENGTH daily count)
expect("one file named for the day (${daily})" count EQUAL 1)
run_dorudi(backup --home "${WORK}/demo")
file(GLOB daily "${WORK}/demo/Backup/*")
list(LENGTH daily count)
expect("a second backup on the same day leaves one file" count EQUAL 1)
file(MAKE_DIRECTORY "${WORK}/stick")
run_dorudi(backup --home "${WORK}/demo" --to "${WORK}/stick")
expect("backup --to a folder writes tvn.tvn" rc EQUAL 0 AND EXISTS "${WORK}/stick/tvn.tvn")
file(READ "${WORK}/stick/tvn.tvn" magic LIMIT 4 HEX)
expect("it is a container (${magic})" magic STREQUAL "4845330d" OR magic STREQUAL "4845300d")
run_dorudi(backup --home "${WORK}/demo" --to "${WORK}/no-stick")
expect("a folder that is not there is refused" NOT rc EQUAL 0 AND err MATCHES "cannot be written")

# Break the database, refuse a file that is no backup, then bring the house back.
# A power cut left zeros over the first page: the database opens no more.
execute_process(COMMAND dd if=/dev/zero "of=${WORK}/demo/tvn.mdb" bs=4096 count=1 conv=notrunc
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
expect("the first page is spoiled" rc EQUAL 0)
file(SHA256 "${WORK}/demo/tvn.mdb" broken)
# A file that is no database is replaced only when the operator says it is the lost one.
run_dorudi(restore "${WORK}/stick/tvn.tvn" --home "${WORK}/demo")
expect("a restore over a file that is no database is refused" NOT rc EQUAL 0
       AND err MATCHES "DataPath in Settings.ini names .*which is not a database of this house" AND err MATCHES "--replace-damaged")
file(SHA256 "${WORK}/demo/tvn.mdb" still)
expect("and the file is left as it was" still STREQUAL broken)
run_dorudi(restore "${WORK}/plain.txt" --home "${WORK}/demo" --replace-damaged)
expect("a file that is no backup is refused" NOT rc EQUAL 0 AND err MATCHES "Unable to get the backup file")
file(SHA256 "${WORK}/demo/tvn.mdb" still)
expect("and the database is left as it was" still STREQUAL broken)
run_dorudi(restore "${WORK}/no-such.tvn" --home "${WORK}/demo" --replace-damaged)
expect("a missing backup file is refused" NOT rc EQUAL 0 AND err MATCHES "Please enter valid backup file name")
run_dorudi(restore "${WORK}/stick/tvn.tvn" --home "${WORK}/demo" --replace-damaged)
expect("restore" rc EQUAL 0 AND out MATCHES "successfully restored")
file(GLOB kept "${WORK}/demo/tvn.mdb.before-restore-*")
expect("the replaced database is kept beside it (${kept})" kept)
file(SHA256 "${kept}" old)
expect("the kept file is the broken one" old STREQUAL broken)
if(SQLCIPHER)
  execute_process(COMMAND "${SQLCIPHER}" "${WORK}/demo/tvn.mdb"
    INPUT_FILE "${CMAKE_CURRENT_LIST_DIR}/count_demo_rows.sql"
    RESULT_VARIABLE rc OUTPUT_VARIABLE counts ERROR_VARIABLE err)
  string(STRIP "${counts}" counts)
  expect("restored: every row is back (${counts})" counts STREQUAL "45|32|32|14|1|1|1")
endif()
