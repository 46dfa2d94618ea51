#!/usr/bin/env perl
# Checks the README and the documentation pages against the tree: every
# relative link names a file or folder that exists, every #anchor a heading
# of its page (as GitHub makes anchors from headings), a page of docs/ links
# only to pages beside it, since the pages are installed on their own, and
# every path of the source tree that they name (tools/test-windows.sh,
# common/*_test.cpp) is there, so that a file renamed or removed is not
# left behind in the text.
#   docs/check_pages.pl PROJECT_DIR
use strict;
use warnings;
use File::Basename qw(dirname basename);
use File::Spec;

my $root = shift // '.';
my @files = ("$root/README.md", sort glob("$root/docs/*.md"));
my $failures = 0;
my %anchors_of;

sub fail { print "FAIL: $_[0]\n"; $failures++; }

# The text of a page without its code blocks and code spans, where brackets
# are no links.
sub prose {
    my ($file) = @_;
    open(my $in, '<', $file) or die "cannot read $file: $!";
    my ($text, $fenced) = ('', 0);
    while (my $line = <$in>) {
        if ($line =~ /^\s*```/) { $fenced = !$fenced; $text .= "\n"; next; }
        $line = "\n" if $fenced;
        $line =~ s/`[^`]*`/``/g;
        $text .= $line;
    }
    return $text;
}

# GitHub's anchors: the heading in lower case, without punctuation but
# hyphens and underscores, blanks made hyphens; a repeated one gets -1, -2...
sub anchors {
    my ($file) = @_;
    return $anchors_of{$file} if $anchors_of{$file};
    my (%anchors, %seen);
    for my $line (split /\n/, prose($file)) {
        next unless $line =~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
        my $anchor = lc $1;
        $anchor =~ s/[^\w\- ]//g;
        $anchor =~ s/ /-/g;
        my $n = $seen{$anchor}++;
        $anchors{$n ? "$anchor-$n" : $anchor} = 1;
    }
    return $anchors_of{$file} = \%anchors;
}

# The paths of the tree a page names, in its prose and in its code alike: a
# word that begins with a top folder of the tree (not inside another path,
# as build/refiner/trovik is), without the punctuation after it. A word
# with a placeholder in capitals (tests/scenarios/converter/NAME) is none.
my $top_folders = join '|', qw(common refiner converter tests tools bench man cmake docs examples);
sub named_paths {
    my ($file) = @_;
    open(my $in, '<', $file) or die "cannot read $file: $!";
    local $/;
    my $text = <$in>;
    my @paths;
    while ($text =~ m{(?<![\w./~\$-])((?:$top_folders)/[\w./*-]*)}g) {
        my $path = $1;
        $path =~ s/[.]+$//;
        push @paths, $path unless $path =~ m{/[A-Z]{3,}(?:/|$)};
    }
    return @paths;
}

my ($links, $paths) = (0, 0);
for my $file (@files) {
    my $name = File::Spec->abs2rel($file, $root);
    for my $path (named_paths($file)) {
        $paths++;
        my @found = grep { -e } glob("$root/$path");
        fail("$name names $path, which is not in the tree") unless @found;
    }
}
for my $file (@files) {
    my $name = File::Spec->abs2rel($file, $root);
    my $text = prose($file);
    while ($text =~ /\]\(([^)\s]+)\)/g) {
        my $target = $1;
        next if $target =~ /^[a-z]+:/;  # a web address
        $links++;
        my ($path, $anchor) = split /#/, $target, 2;
        my $resolved = $path eq '' ? $file : File::Spec->catfile(dirname($file), $path);
        if (!-e $resolved) {
            fail("$name links to $target, which does not exist");
            next;
        }
        if ($name =~ m{^docs/} && $path ne '' && ($path =~ m{/} || $path !~ /\.md$/)) {
            fail("$name links to $target, outside the pages installed with it");
        }
        if (defined $anchor && !anchors($resolved)->{$anchor}) {
            fail("$name links to $target, but " . basename($resolved) . " has no heading of that anchor");
        }
    }
}
print "$links links and $paths paths of the tree checked in " . scalar(@files) . " files, $failures wrong\n";
exit($failures ? 1 : 0);
