# The steps the fuzz scripts share: which targets there are, the build, the
# seeds of each target's corpus, and the closing line of a run. Sourced by
# scripts/fuzz.sh and scripts/fuzz-long.sh, after they set `root`.

fuzz_build_dir="$root/build/fuzz"

# Every fuzz/<name>_fuzz.cpp is a target.
fuzz_all_targets() {
  local f
  for f in "$root"/fuzz/*_fuzz.cpp; do
    f="${f##*/}"
    printf '%s\n' "${f%.cpp}"
  done
}

# A target's full name from "drive_map" or "drive_map_fuzz"; unknown names stop the script.
fuzz_target_name() {
  local name="${1%_fuzz}_fuzz"
  if [[ ! -f "$root/fuzz/$name.cpp" ]]; then
    printf 'unknown fuzz target %s (there are: %s)\n' "$1" "$(fuzz_all_targets | tr '\n' ' ')" >&2
    exit 2
  fi
  printf '%s\n' "$name"
}

# clang, libFuzzer, ASan and UBSan over the whole core; at most 8 compile jobs
# since the machine is shared.
fuzz_build() {
  local jobs
  jobs="$(nproc)"
  ((jobs > 8)) && jobs=8
  cmake -S "$root" -B "$fuzz_build_dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DMARLUNE_SANITIZE=ON \
    -DMARLUNE_FUZZ=ON \
    -DMARLUNE_TESTS=OFF \
    -DMARLUNE_BENCH=OFF >/dev/null
  cmake --build "$fuzz_build_dir" --target "$@" -j"$jobs" >/dev/null
}

# The longest input each target is given: a settings or drives file, a
# command line, a mount table (real ones run to a few kilobytes, more with
# many snaps or containers).
fuzz_max_len() {
  case "$1" in
    mount_table_fuzz) echo 16384 ;;
    command_line_fuzz) echo 1024 ;;
    *) echo 4096 ;;
  esac
}

# Writes the seeds of one target into its corpus folder (the same names each
# time, so they are refreshed, never piled up).
fuzz_seed() {
  local target="$1" dir="$2"
  mkdir -p "$dir"
  case "$target" in
    settings_fuzz)
      # The default file, a file of another machine's choices, and a few keys.
      printf '\x00C:\r\nMb\r\n\xD1\xE2\xEE\xE1\xEE\xE4\xED\xEE\r\nbackground\r\nLime\r\n500\r\n' >"$dir/seed-defaults"
      printf '\x84F:\nGb\n\xC7\xE0\xED\xFF\xF2\xEE\nBG\nLime \n$1F4' >"$dir/seed-odd"
      printf '\x01\x02\xF1\x08\x02\x02\x011' >"$dir/seed-keys"
      ;;
    drive_map_fuzz)
      # As first written, and as users edit it.
      printf '%s\n' '# Marlune drives: one letter C: to I: a line, then the mount point it shows.' \
        '# Edit freely; a letter whose path is not mounted reads -1.' \
        'C: /' 'D: /boot/efi' 'E: /media/anna/My Passport' >"$dir/seed-written"
      printf 'c: /\r\n\r\n# old disk\r\n#D: /mnt/old\r\n  e:\t/mnt/data \r\nE: /second\r\ni:/srv\r\n' >"$dir/seed-edited"
      printf 'C: /\rD: /media/\xD0\x94\xD0\xB8\xD1\x81\xD0\xBA\rJ: /j\rD home\rF: relative\r' >"$dir/seed-odd"
      printf '/\0/home\0\0/media/a b\0/x\nE: /y\0/t \0/ok' >"$dir/seed-paths"
      ;;
    command_line_fuzz)
      printf '' >"$dir/seed-none"
      printf -- '--help\0' >"$dir/seed-help"
      printf -- '--version\0' >"$dir/seed-version"
      printf -- '--drives\0' >"$dir/seed-drives"
      printf -- '--autostart\0on\0' >"$dir/seed-value"
      printf -- '--help\0--drives\0' >"$dir/seed-two"
      printf -- '-h\0C:\0\0--\0' >"$dir/seed-odd"
      ;;
    mount_table_fuzz)
      # This machine's own table, then kinds of machine it may not be.
      if [[ -r /proc/self/mountinfo ]]; then
        cat /proc/self/mountinfo >"$dir/seed-this-machine"
      fi
      # A laptop: snaps and an ISO on loop devices, an EFI partition, a USB
      # disk whose label has a space, a network share.
      cat >"$dir/seed-desktop" <<'TABLE'
22 29 0:21 / /sys rw,nosuid,nodev,noexec,relatime shared:7 - sysfs sysfs rw
23 29 0:22 / /proc rw,nosuid,nodev,noexec,relatime shared:14 - proc proc rw
24 29 0:5 / /dev rw,nosuid,relatime shared:2 - devtmpfs udev rw,size=8018412k,nr_inodes=2004603,mode=755
26 29 0:24 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1609476k,mode=755
29 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw,errors=remount-ro
44 29 0:37 / /proc/sys/fs/binfmt_misc rw,relatime shared:27 - autofs systemd-1 rw,fd=29,pgrp=1
60 29 7:0 / /snap/core20/2105 ro,nodev,relatime shared:31 - squashfs /dev/loop0 ro,errors=continue
61 29 7:1 / /snap/firefox/3600 ro,nodev,relatime shared:32 - squashfs /dev/loop1 ro,errors=continue
90 29 259:1 / /boot/efi rw,relatime shared:55 - vfat /dev/nvme0n1p1 rw,fmask=0077,dmask=0077,codepage=437
91 26 0:48 / /run/user/1000 rw,nosuid,nodev,relatime shared:400 - tmpfs tmpfs rw,size=1609472k,mode=700
92 91 0:49 / /run/user/1000/doc rw,nosuid,nodev,relatime shared:411 - fuse.portal portal rw,user_id=1000
95 29 8:1 / /media/anna/My\040Passport rw,nosuid,nodev,relatime shared:60 - exfat /dev/sda1 rw,uid=1000
96 29 8:17 / /media/anna/Tab\011and\134slash rw,nosuid,nodev,relatime shared:61 - vfat /dev/sdb1 rw
98 29 7:5 / /mnt/iso ro,relatime shared:70 - iso9660 /dev/loop5 ro
99 29 0:52 / /home/anna/net rw,relatime - nfs4 server:/export rw,vers=4.2
TABLE
      # btrfs: subvolumes of one filesystem share its device number.
      cat >"$dir/seed-btrfs" <<'TABLE'
28 1 0:31 /@ / rw,relatime shared:1 - btrfs /dev/nvme0n1p3 rw,ssd,space_cache=v2,subvolid=256,subvol=/@
45 28 0:31 /@home /home rw,relatime shared:30 - btrfs /dev/nvme0n1p3 rw,ssd,subvolid=257,subvol=/@home
50 28 259:1 / /boot/efi rw,relatime shared:40 - vfat /dev/nvme0n1p1 rw,fmask=0022
55 28 0:45 /@data /data rw,relatime shared:50 - btrfs /dev/sdb rw,subvolid=256,subvol=/@data
56 28 0:45 /@backup /backup rw,relatime shared:51 - btrfs /dev/sdb rw,subvolid=257,subvol=/@backup
57 28 0:45 / /mnt/pool rw,relatime shared:52 - btrfs /dev/sdb rw,subvolid=5,subvol=/
TABLE
      # Bind mounts of folders and of the root's own disk, a disk mounted
      # twice, another mounted over, LVM, an image on a loop device.
      cat >"$dir/seed-binds" <<'TABLE'
28 1 254:0 / / rw,relatime - ext4 /dev/vda rw
40 28 254:16 /projects /srv/projects rw,relatime - ext4 /dev/vdb rw
41 28 254:16 / /data rw,relatime - ext4 /dev/vdb rw
43 28 254:0 /var/lib/x /opt/x rw,relatime - ext4 /dev/vda rw
44 28 254:32 / /backup rw,relatime shared:5 master:2 - xfs /dev/vdc rw
45 28 254:32 / /backup2 rw,relatime - xfs /dev/vdc rw
46 28 8:49 / /mnt/d3 rw - ext4 /dev/sdd1 rw
47 46 8:97 / /mnt/d3 rw - ext4 /dev/sdg1 rw
48 28 253:0 / /mnt/lvm rw - ext4 /dev/mapper/vg-data rw
49 28 7:3 / /mnt/image rw - ext4 /dev/loop3 rw
50 28 7:4 / /mnt/pkg ro - erofs /dev/vde ro
TABLE
      # A container: an overlay root, the host's disk only as files in /etc
      # and one bind-mounted folder.
      cat >"$dir/seed-container" <<'TABLE'
500 420 0:40 / / rw,relatime - overlay overlay rw,lowerdir=/var/lib/docker/overlay2/l/A,upperdir=/u,workdir=/w
501 500 0:45 / /proc rw,nosuid,nodev,noexec,relatime - proc proc rw
502 500 0:46 / /dev rw,nosuid - tmpfs tmpfs rw,size=65536k,mode=755
510 500 254:1 /var/lib/docker/containers/abc/resolv.conf /etc/resolv.conf rw,relatime - ext4 /dev/vda1 rw
512 500 254:1 /home/u/work /work rw,relatime - ext4 /dev/vda1 rw
513 502 0:50 / /dev/shm rw,nosuid,nodev,noexec,relatime - tmpfs shm rw,size=65536k
TABLE
      ;;
  esac
}

# The executions counted in the libFuzzer logs given (one per process).
fuzz_runs() {
  awk '/^stat::number_of_executed_units:/ { runs += $2 } END { print runs + 0 }' "$@"
}

# One closing line for a target from its processes' logs: executions,
# seconds, speed, the coverage reached, the corpus kept, and how it ended
# (status: 0, or the exit code of a process that failed).
fuzz_summary() {
  local target="$1" corpus="$2" status="$3"
  shift 3
  local inputs
  inputs="$(find "$corpus" -maxdepth 1 -type f | wc -l)"
  awk -v target="$target" -v status="$status" -v inputs="$inputs" '
    /^stat::number_of_executed_units:/ { runs += $2 }
    /^Done [0-9]+ runs in [0-9]+ second/ { if ($5 > secs) secs = $5 }
    /^#[0-9]+\t/ { for (i = 1; i < NF; ++i) if ($i == "cov:" && $(i + 1) > cov) cov = $(i + 1) }
    /^SUMMARY: / && !why { why = $0; sub(/^SUMMARY: /, "", why) }
    /ERROR: libFuzzer: / && !why { why = $0; sub(/^.*ERROR: libFuzzer: /, "", why) }
    /^broken invariant: / && !why { why = $0 }
    /Test unit written to / && !unit { unit = $NF }
    END {
      printf "%s: %d runs", target, runs
      if (secs > 0) printf " in %d s (%d/s)", secs, runs / secs
      printf ", coverage %d, corpus %d inputs", cov, inputs
      if (status == 0) printf ", no fault\n"
      else printf ", FAILED (exit %d): %s%s\n", status, (why ? why : "see the log"), (unit ? "; input " unit : "")
    }' "$@"
}
