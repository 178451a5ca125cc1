#!/usr/bin/env bash
# Checks that every relative link of the Markdown files given, and each
# "#anchor" in it, leads somewhere: the file (or folder) exists, and the
# anchor is a heading of the file it names, by GitHub's rule (lower case,
# punctuation but "-" and "_" dropped, each blank a "-", a repeated heading
# "-1", "-2", ...). Links inside code are not links. Each dead link is named
# with its file and line. Without FILEs: README.md and docs/*.md.
#   bash scripts/check-doc-links.sh [FILE.md...]
set -euo pipefail
if [ $# -eq 0 ]; then
    cd "$(dirname "$0")/.."
    set -- README.md docs/*.md
fi
exec perl -CSD -e '
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Spec;

my %anchors;    # absolute path => { slug => 1 }
my %links;      # absolute path => [ [line, target] ]

sub slug {
    my ($text) = @_;
    $text =~ s/!?\[([^\]]*)\]\([^)]*\)/$1/g;
    $text =~ s/<[^>]*>//g;
    $text = lc $text;
    $text =~ s/[^\w\- ]//g;
    $text =~ s/ /-/g;
    return $text;
}

sub read_file {
    my ($path) = @_;
    return if exists $anchors{$path};
    my (%seen, @found);
    $anchors{$path} = \%seen;
    $links{$path} = \@found;
    open my $in, "<:utf8", $path or die "$path: $!\n";
    my $fence = "";
    my %count;
    while (my $line = <$in>) {
        chomp $line;
        if ($fence) {
            $fence = "" if $line =~ /^\s*\Q$fence\E\s*$/;
            next;
        }
        if ($line =~ /^\s*(```+|~~~+)/) { $fence = $1; next; }
        if ($line =~ /^#{1,6}\s+(.*?)\s*#*\s*$/) {
            my $base = slug($1);
            my $n = $count{$base}++;
            $seen{$n ? "$base-$n" : $base} = 1;
        }
        $seen{$1} = 1 while $line =~ /<a\s[^>]*(?:name|id)="([^"]+)"/g;
        (my $text = $line) =~ s/(`+).*?\1//g;
        push @found, [$., $1] while $text =~ /\]\(\s*<?([^)\s>]*)>?(?:\s+"[^"]*")?\s*\)/g;
        push @found, [$., $1] if $text =~ /^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)/;
    }
    close $in;
}

my $dead = 0;
my @files = map { File::Spec->rel2abs($_) } @ARGV;
read_file($_) for @files;
for my $file (@files) {
    my $shown = File::Spec->abs2rel($file);
    for my $link (@{ $links{$file} }) {
        my ($line, $target) = @$link;
        next if $target =~ m{^(?:[A-Za-z][A-Za-z0-9+.-]*:|//)};
        my ($path, $anchor) = $target =~ /^([^#]*)(?:#(.*))?$/;
        my $to = $path eq "" ? $file : File::Spec->rel2abs($path, dirname($file));
        if (!-e $to) {
            print STDERR "$shown:$line: dead link $target: no file $path\n";
            $dead++;
            next;
        }
        next if !defined $anchor || $anchor eq "";
        if ($to !~ /\.md$/ || !-f $to) {
            print STDERR "$shown:$line: dead link $target: $path is not a Markdown file\n";
            $dead++;
            next;
        }
        read_file($to);
        next if $anchors{$to}{$anchor};
        my $in = $path eq "" ? "this file" : $path;
        print STDERR "$shown:$line: dead link $target: no heading #$anchor in $in\n";
        $dead++;
    }
}
exit($dead ? 1 : 0);
' "$@"
